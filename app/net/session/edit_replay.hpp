#pragma once

// What the two sides keep of the party's edits so that a host that takes over rebuilds the
// board the old host had sent out. The host numbers its edit broadcasts within its
// generation (its epoch); a guest keeps the recent numbered edits it applied and its own
// edits not yet echoed, each tagged with the last number it had seen, and replays both to a
// new host. The new host applies each old number once and in order, and drops an edit whose
// cell another writer changed after its tag or since the takeover. A writer's own earlier
// letter never counts against its later one: a writer's edits of a cell reach the host in
// the order it typed them, so its unechoed edit is newer than any of its own the host numbered.
// The new host's own unechoed edits are on its board from the start and judged the same way.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/model/game.hpp"

namespace quillet {

// The last numbered change of a cell.
struct CellChange {
  std::int64_t n = 0;
  std::string by;  // its writer's player id; empty when unknown

  bool operator==(const CellChange&) const = default;
};

// An own edit not echoed yet, with the generation and the last number its writer had seen
// when it made it.
struct TaggedEdit {
  std::int64_t epoch = 0;
  std::int64_t after = 0;
  CellEdit edit;
};

// Where a host generation's numbering stood, as a guest saw it.
struct EditBaseline {
  std::int64_t epoch = 0;
  std::int64_t seen = 0;            // the last number seen in `epoch`
  std::map<int, CellChange> cells;  // cell to the last change of it
};

// The guest's side.
class EditReplay {
 public:
  // The most numbered edits kept.
  static constexpr std::size_t maxRecent = 512;

  // The host said where its numbering stands (a welcome, a sync).
  void seen(std::int64_t epoch, std::int64_t n);
  // A numbered edit from the host was applied; `mine` when it echoes this guest's own.
  void applied(std::int64_t epoch, std::int64_t n, const CellEdit& edit, bool mine);
  // The host answered a replayed own edit of the cell with the cell as it stands.
  void answered(int cell);
  // An own edit went to the host, or was queued for it.
  void sent(std::int64_t epoch, const CellEdit& edit);

  // The messages that bring a host of generation `current` up to date: the numbered edits
  // of earlier generations (forgotten once given out), then the unechoed own edits.
  std::vector<std::string> replay(std::int64_t current);

  EditBaseline baseline() const { return base_; }
  // The own edits not echoed yet, oldest first.
  std::vector<CellEdit> unechoed() const;
  const std::vector<TaggedEdit>& tagged() const { return own_; }
  std::size_t recentCount() const { return recent_.size(); }

  // Takes over what another session of the same guest kept (after a succession).
  void carryFrom(EditReplay& other);

 private:
  struct Numbered {
    std::int64_t epoch = 0;
    std::int64_t n = 0;
    CellEdit edit;
  };
  void moveTo(std::int64_t epoch);

  EditBaseline base_;
  std::deque<Numbered> recent_;
  std::vector<TaggedEdit> own_;  // one per cell, the latest last
};

// The host's side.
class EditLedger {
 public:
  // What a new host does with a replayed numbered edit.
  enum class Take {
    skip,
    apply,
    // Put back this host's own held letter of the cell (`held`) instead: the edit is an
    // earlier letter of its own, so the held one came after every number up to it.
    ownBack,
  };

  // The number of a new broadcast by `by` that changes `cell`.
  std::int64_t number(int cell, const std::string& by);
  // The number of a broadcast that passes on an old host's edit: the old generation's
  // history, not a change since the takeover.
  std::int64_t numberReplay() { return ++next_; }
  // The last number given out in this generation.
  std::int64_t current() const { return next_; }
  // What this host saw of the generation before it, as a guest.
  void inherit(const EditBaseline& base);
  // This host's own edits that the old host never echoed to it, `by` being its id; after
  // `inherit`. Each whose cell no other writer changed after its tag holds the cell, as if
  // it had been replayed before anything else: the old host's numbered letters by `by` are
  // older and never replace it; another writer's letter numbered after its tag does, and
  // gives way again to a later numbered letter by `by`. The edits that hold, for the board.
  std::vector<CellEdit> hold(const std::vector<TaggedEdit>& own, const std::string& by);
  // The own letter held in a cell.
  std::optional<CellEdit> held(int cell) const;
  // What to do with a replayed edit by `by` of generation `epoch` numbered `n` by the old
  // host.
  Take takeNumbered(std::int64_t epoch, std::int64_t n, int cell, const std::string& by);
  // Whether to apply a replayed own edit made by `by`, who had seen number `after` of
  // generation `epoch`; `current` is this host's generation.
  bool takeTagged(std::int64_t current, std::int64_t epoch, std::int64_t after, int cell,
                  const std::string& by) const;

 private:
  struct Held {
    TaggedEdit own;
    std::string by;
    bool standing = true;  // false while another writer's later letter is on the board
  };
  bool changedAfter(const std::map<int, CellChange>& cells, int cell, std::int64_t since,
                    const std::string& by) const;

  std::int64_t next_ = 0;
  std::map<int, CellChange> cells_;
  std::int64_t baseEpoch_ = -1;
  std::int64_t high_ = 0;
  std::map<int, CellChange> oldCells_;
  std::map<int, Held> held_;
};

namespace edit_replay {
// A guest's "edit" message: "t", "i", "v", "m", "p", "ok".
std::string plainMessage(const CellEdit& edit);
// An "edit" message with the replay fields: "e" and "n" for a numbered one, "e" and
// "after" for an own one; "by" when given.
std::string message(const CellEdit& edit, std::int64_t epoch, const char* field, std::int64_t value,
                    const std::string& by = "");
}  // namespace edit_replay

}  // namespace quillet
