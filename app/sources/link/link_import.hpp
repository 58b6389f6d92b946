#pragma once

// Adding puzzles from a pasted link, run by an open add-puzzles page: the link goes through
// the home page's import runner, which shows the download, asks for a passphrase and shows
// the summary; then a PDF goes to the PDF import, a feed is offered to follow or take once,
// and a puzzle from a site that has an unofficial feed leads to the offer to follow it.

#include <optional>

#include "platform/async.hpp"
#include "sources/add/add_puzzles_hooks.hpp"

namespace quillet {

namespace link_import {

// Asks for a link and adds what is behind it. Completes when everything it started has
// ended; after each wait it goes on only while the page of `ops` is shown. `ops` must live
// as long as its widget.
Task<void> fromLink(AddPuzzlesOps& ops);

// Offers to follow `source`, the unofficial feed of the site a puzzle came from; with
// unofficial feeds off, accepting passes through their disclaimer. Following checks it.
Task<void> offerUnofficial(AddPuzzlesOps& ops, PuzzleSource source);

}  // namespace link_import
}  // namespace quillet
