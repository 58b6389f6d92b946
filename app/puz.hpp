#pragma once

// The puzzle module: the puzzle model, its reader, its problems and the text cleaner.
#include "clean_text.hpp"
#include "puz_file.hpp"
#include "read_problem.hpp"
