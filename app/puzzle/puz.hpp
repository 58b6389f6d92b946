#pragma once

// The puzzle module: the puzzle model, its reader, its problems and the text cleaner.
#include "puzzle/clean_text.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/read_problem.hpp"
