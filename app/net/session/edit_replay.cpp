/*
 * Carries party edits over a change of host. On a guest, EditReplay gathers what applied() and
 * sent() record, and replay() turns it into messages for the new host. EditLedger is the receiving
 * half: inherit() loads what this device saw as a guest, hold() then adds its own unechoed edits,
 * and takeNumbered() and takeTagged() judge what other guests replay. Fresh changes recorded by
 * number() outrank the old generation. Numbers compare only within one epoch, and inherit() must
 * precede hold() because it clears the held edits.
 */
#include "net/session/edit_replay.hpp"

#include <algorithm>

#include "net/party_state/party_json.hpp"

namespace quillet {

namespace {
constexpr std::size_t maxOwn = 2000;
}  // namespace

// ---- Guest

void EditReplay::moveTo(std::int64_t epoch) {
  if (epoch == base_.epoch) return;
  // Old numbers mean nothing in the new epoch, so the count and the cell map start over. recent_
  // and own_ stay, since they are what the next host has to be sent.
  base_ = EditBaseline{epoch, 0, {}};
}

void EditReplay::seen(std::int64_t epoch, std::int64_t n) {
  moveTo(epoch);
  base_.seen = std::max(base_.seen, n);
}

void EditReplay::applied(std::int64_t epoch, std::int64_t n, const CellEdit& edit, bool mine) {
  moveTo(epoch);
  base_.seen = std::max(base_.seen, n);
  base_.cells[edit.i] = CellChange{n, edit.by.value_or("")};
  recent_.push_back(Numbered{epoch, n, edit});
  while (recent_.size() > maxRecent) recent_.pop_front();
  if (mine) {
    // The echo of the latest own edit of the cell: nothing of it is in flight any more.
    std::erase_if(own_, [&](const TaggedEdit& u) {
      // Value and mark must match too: after A and then B in one cell, own_ holds only B, and the
      // echo of A leaves it waiting.
      return u.edit.i == edit.i && u.edit.v == edit.v && u.edit.mark == edit.mark;
    });
  }
}

void EditReplay::answered(int cell) {
  std::erase_if(own_, [&](const TaggedEdit& u) { return u.edit.i == cell; });
}

void EditReplay::sent(std::int64_t epoch, const CellEdit& edit) {
  // For another epoch base_.seen belongs to the wrong numbering, so the tag is 0, before the first
  // number.
  const std::int64_t after = epoch == base_.epoch ? base_.seen : 0;
  auto same = std::find_if(own_.begin(), own_.end(),
                           [&](const TaggedEdit& u) { return u.edit.i == edit.i; });
  if (same != own_.end()) {
    own_.erase(same);
  } else if (own_.size() >= maxOwn) {
    own_.erase(own_.begin());
  }
  own_.push_back(TaggedEdit{epoch, after, edit});
}

std::vector<std::string> EditReplay::replay(std::int64_t current) {
  std::vector<std::string> out;
  for (const Numbered& r : recent_) {
    // That host sent these itself; they stay in recent_ for a later takeover.
    if (r.epoch == current) continue;
    out.push_back(edit_replay::message(r.edit, r.epoch, "n", r.n, r.edit.by.value_or("")));
  }
  std::erase_if(recent_, [&](const Numbered& r) { return r.epoch != current; });
  for (const TaggedEdit& u : own_) {
    out.push_back(edit_replay::message(u.edit, u.epoch, "after", u.after));
  }
  return out;
}

std::vector<CellEdit> EditReplay::unechoed() const {
  std::vector<CellEdit> out;
  for (const TaggedEdit& u : own_) out.push_back(u.edit);
  return out;
}

void EditReplay::carryFrom(EditReplay& other) {
  base_ = std::move(other.base_);
  recent_ = std::move(other.recent_);
  own_ = std::move(other.own_);
  other = EditReplay();
}

// ---- Host

std::int64_t EditLedger::number(int cell, const std::string& by) {
  ++next_;
  cells_[cell] = CellChange{next_, by};
  // A fresh change ends the claim of a held letter, and the entry in cells_ makes takeNumbered()
  // skip old edits of the cell.
  held_.erase(cell);
  return next_;
}

void EditLedger::inherit(const EditBaseline& base) {
  next_ = 0;
  cells_.clear();
  baseEpoch_ = base.epoch;
  high_ = base.seen;
  oldCells_ = base.cells;
  held_.clear();
}

bool EditLedger::changedAfter(const std::map<int, CellChange>& cells, int cell, std::int64_t since,
                              const std::string& by) const {
  // Changed by somebody else after `since`: the writer's own changes are older than its edit.
  auto it = cells.find(cell);
  // With a change numbered 7 by b, a writer a tagged 5 gets true, a tagged 7 gets false, and b
  // gets false.
  return it != cells.end() && it->second.n > since &&
         (it->second.by.empty() || it->second.by != by);
}

std::vector<CellEdit> EditLedger::hold(const std::vector<TaggedEdit>& own, const std::string& by) {
  std::vector<CellEdit> out;
  for (const TaggedEdit& t : own) {
    const int cell = t.edit.i;
    if (cells_.contains(cell)) continue;
    // Numbers of a different epoch can't be compared with oldCells_, so such an edit is held
    // without this check.
    if (t.epoch == baseEpoch_ && changedAfter(oldCells_, cell, t.after, by)) continue;
    held_[cell] = Held{t, by, true};
    out.push_back(t.edit);
  }
  return out;
}

std::optional<CellEdit> EditLedger::held(int cell) const {
  auto it = held_.find(cell);
  if (it == held_.end()) return std::nullopt;
  return it->second.own.edit;
}

EditLedger::Take EditLedger::takeNumbered(std::int64_t epoch, std::int64_t n, int cell,
                                          const std::string& by) {
  if (epoch != baseEpoch_ || n <= high_) return Take::skip;
  // Raised even if the edit is then skipped, so a second guest's copy is ignored. Numbers must
  // arrive rising: 12 before 11 loses 11.
  high_ = n;
  if (cells_.contains(cell)) return Take::skip;
  auto h = held_.find(cell);
  if (h == held_.end()) {
    oldCells_[cell] = CellChange{n, by};
    return Take::apply;
  }
  // With high_ at 10 and a letter of a held from the same epoch, 11 by b is applied and standing
  // turns false, 12 by a returns ownBack and restores it, and 13 by a is skipped.
  Held& held = h->second;
  if (!by.empty() && by == held.by) {
    // An earlier letter of the held one's writer: whatever was numbered before it is older
    // than the held letter too.
    oldCells_[cell] = CellChange{n, by};
    if (held.standing) return Take::skip;
    held.standing = true;
    return Take::ownBack;
  }
  // Only another writer's change after the held letter's tag may be the later one; a
  // letter of a generation this host never saw gives way to changes since the takeover only.
  if (held.own.epoch != baseEpoch_) return Take::skip;
  held.standing = false;
  oldCells_[cell] = CellChange{n, by};
  return Take::apply;
}

bool EditLedger::takeTagged(std::int64_t current, std::int64_t epoch, std::int64_t after, int cell,
                            const std::string& by) const {
  if (epoch == current) return !changedAfter(cells_, cell, after, by);
  // Numbering starts at 1, so 0 asks for any change by another writer in this generation.
  if (changedAfter(cells_, cell, 0, by)) return false;
  // A held own letter of this host counts as replayed before any other.
  if (auto h = held_.find(cell); h != held_.end() && h->second.standing && h->second.by != by) {
    return false;
  }
  return !(epoch == baseEpoch_ && changedAfter(oldCells_, cell, after, by));
}

namespace edit_replay {

std::string plainMessage(const CellEdit& edit) {
  std::string out = "{";
  party_json::str(out, "t", "edit");
  party_json::num(out, "i", edit.i);
  party_json::str(out, "v", edit.v);
  party_json::num(out, "m", static_cast<int>(edit.mark));
  party_json::flag(out, "p", edit.p);
  party_json::flag(out, "ok", edit.ok);
  out.push_back('}');
  return out;
}

std::string message(const CellEdit& edit, std::int64_t epoch, const char* field, std::int64_t value,
                    const std::string& by) {
  std::string out = plainMessage(edit);
  // Reopens the object for more fields, so plainMessage() must end with the brace.
  out.pop_back();
  if (!by.empty()) party_json::str(out, "by", by);
  party_json::num(out, "e", epoch);
  party_json::num(out, field, value);
  out.push_back('}');
  return out;
}

}  // namespace edit_replay

}  // namespace quillet
