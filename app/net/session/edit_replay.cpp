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
    std::erase_if(own_, [&](const Unechoed& u) {
      return u.edit.i == edit.i && u.edit.v == edit.v && u.edit.mark == edit.mark;
    });
  }
}

void EditReplay::answered(int cell) {
  std::erase_if(own_, [&](const Unechoed& u) { return u.edit.i == cell; });
}

void EditReplay::sent(std::int64_t epoch, const CellEdit& edit) {
  const std::int64_t after = epoch == base_.epoch ? base_.seen : 0;
  auto same =
      std::find_if(own_.begin(), own_.end(), [&](const Unechoed& u) { return u.edit.i == edit.i; });
  if (same != own_.end()) {
    own_.erase(same);
  } else if (own_.size() >= maxOwn) {
    own_.erase(own_.begin());
  }
  own_.push_back(Unechoed{epoch, after, edit});
}

std::vector<std::string> EditReplay::replay(std::int64_t current) {
  std::vector<std::string> out;
  for (const Numbered& r : recent_) {
    if (r.epoch == current) continue;
    out.push_back(edit_replay::message(r.edit, r.epoch, "n", r.n, r.edit.by.value_or("")));
  }
  std::erase_if(recent_, [&](const Numbered& r) { return r.epoch != current; });
  for (const Unechoed& u : own_) {
    out.push_back(edit_replay::message(u.edit, u.epoch, "after", u.after));
  }
  return out;
}

std::vector<CellEdit> EditReplay::unechoed() const {
  std::vector<CellEdit> out;
  for (const Unechoed& u : own_) out.push_back(u.edit);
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
  return next_;
}

void EditLedger::inherit(const EditBaseline& base) {
  next_ = 0;
  cells_.clear();
  baseEpoch_ = base.epoch;
  high_ = base.seen;
  oldCells_ = base.cells;
}

bool EditLedger::takeNumbered(std::int64_t epoch, std::int64_t n, int cell, const std::string& by) {
  if (epoch != baseEpoch_ || n <= high_) return false;
  high_ = n;
  if (cells_.contains(cell)) return false;
  oldCells_[cell] = CellChange{n, by};
  return true;
}

bool EditLedger::takeTagged(std::int64_t current, std::int64_t epoch, std::int64_t after, int cell,
                            const std::string& by) const {
  // Changed by somebody else after `since`: the writer's own changes are older than the edit.
  auto changed = [&](const std::map<int, CellChange>& cells, std::int64_t since) {
    auto it = cells.find(cell);
    return it != cells.end() && it->second.n > since &&
           (it->second.by.empty() || it->second.by != by);
  };
  if (epoch == current) return !changed(cells_, after);
  if (changed(cells_, 0)) return false;
  return !(epoch == baseEpoch_ && changed(oldCells_, after));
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
  out.pop_back();
  if (!by.empty()) party_json::str(out, "by", by);
  party_json::num(out, "e", epoch);
  party_json::num(out, field, value);
  out.push_back('}');
  return out;
}

}  // namespace edit_replay

}  // namespace quillet
