#pragma once

// Asking a LAN host for its game information over a sealed pipe opened for "info".

#include <string>

#include "net/discovery/discovery.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "platform/async.hpp"

namespace quillet {

// Opens a sealed pipe to `address`:`port` for "info", sends {"t":"info"} and reads the
// first answer within the information limit. Fails with UserMessage: "no game at that
// address" when the host cannot be reached, stays silent, ends the pipe or answers with
// anything but this program's information; for a refusal, what `refusal` gives. The pipe
// is closed in every case before the task ends.
Task<GameInfo> askGameInfo(std::string address, int port, SealedPipe::RefusalReader refusal);
// The same with the joiner's reader of refusals: the localised message of a known code (an
// UpdateNeeded when the host asks for an update), else the host's cleaned reason, else "the
// host turned you away".
Task<GameInfo> askGameInfo(std::string address, int port);

}  // namespace quillet
