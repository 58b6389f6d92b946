/* A stand-in for the Steam client's library (libsteam_api.so), for the tests of the
 * program's binding. It exports the flat functions the program calls, with the record
 * layouts the program reads, and is steered by environment variables, read at each call:
 *
 *   QUILLET_FAKE_STEAM_INIT     the result of SteamAPI_InitFlat (default 0: success)
 *   QUILLET_FAKE_STEAM_PERSONA  the persona name; unset: no friends interface
 *   QUILLET_FAKE_STEAM_TICKET   the ticket's bytes in hexadecimal; "none": no ticket handle
 *   QUILLET_FAKE_STEAM_RESULT   the result in the ticket response (default 1: OK)
 *   QUILLET_FAKE_STEAM_SIZE     the ticket size written in the response (default: the
 *                               ticket's own); the bytes sent stay the ticket's
 *   QUILLET_FAKE_STEAM_DELAY    frames (RunFrame or RunCallbacks calls) before the
 *                               response is posted (default 0)
 *
 * Built three ways: complete; without the manual dispatch functions
 * (FAKE_STEAM_NO_MANUAL_DISPATCH); and without SteamAPI_InitFlat (FAKE_STEAM_NO_INIT).
 * fake_steam_counts() lets a test see what was called. */

#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

enum { kTicketCallback = 168, kMaxQueued = 16, kMaxData = 4096 };

struct Queued {
  int32_t id;
  int32_t size;
  int32_t due; /* the frame from which it may be delivered */
  uint8_t data[kMaxData];
};

static struct {
  int inits, shutdowns, frames, runCallbacks, tickets, freed;
  int32_t nextHandle;
  struct Queued queue[kMaxQueued];
  int queued;
  bool delivering;
  int friendsObject, userObject;
} state;

static long number(const char* name, long fallback) {
  const char* text = getenv(name);
  return text && *text ? strtol(text, NULL, 10) : fallback;
}

EXPORT void fake_steam_counts(int* inits, int* shutdowns, int* frames, int* runCallbacks,
                              int* tickets, int* freed) {
  *inits = state.inits;
  *shutdowns = state.shutdowns;
  *frames = state.frames;
  *runCallbacks = state.runCallbacks;
  *tickets = state.tickets;
  *freed = state.freed;
}

EXPORT void fake_steam_reset(void) {
  memset(&state, 0, sizeof state);
}

#ifndef FAKE_STEAM_NO_INIT
EXPORT int SteamAPI_InitFlat(char* message) {
  ++state.inits;
  const long result = number("QUILLET_FAKE_STEAM_INIT", 0);
  if (result != 0) strcpy(message, "fake: refused");
  return (int)result;
}
#endif

EXPORT void SteamAPI_Shutdown(void) {
  ++state.shutdowns;
}

EXPORT void* SteamAPI_SteamFriends_v018(void) {
  return getenv("QUILLET_FAKE_STEAM_PERSONA") ? &state.friendsObject : NULL;
}

EXPORT const char* SteamAPI_ISteamFriends_GetPersonaName(void* friends) {
  if (friends != &state.friendsObject) return "";
  return getenv("QUILLET_FAKE_STEAM_PERSONA");
}

/* Only the older user interface exists, so that the program's fallback is used. */
EXPORT void* SteamAPI_SteamUser_v021(void) {
  return &state.userObject;
}

static int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

EXPORT uint32_t SteamAPI_ISteamUser_GetAuthTicketForWebApi(void* user, const char* identity) {
  const char* ticket = getenv("QUILLET_FAKE_STEAM_TICKET");
  if (user != &state.userObject || !identity || strlen(identity) != 18) return 0;
  if (!ticket || strcmp(ticket, "none") == 0) return 0;
  if (state.queued == kMaxQueued) return 0;
  ++state.tickets;
  const uint32_t handle = (uint32_t)++state.nextHandle;
  struct Queued* entry = &state.queue[state.queued++];
  memset(entry, 0, sizeof *entry);
  entry->id = kTicketCallback;
  entry->due = state.frames + (int32_t)number("QUILLET_FAKE_STEAM_DELAY", 0);
  int32_t bytes = 0;
  for (const char* p = ticket; p[0] && p[1] && 12 + bytes < kMaxData; p += 2) {
    const int high = hexDigit(p[0]), low = hexDigit(p[1]);
    if (high < 0 || low < 0) break;
    entry->data[12 + bytes++] = (uint8_t)(high * 16 + low);
  }
  const int32_t result = (int32_t)number("QUILLET_FAKE_STEAM_RESULT", 1);
  const int32_t size = (int32_t)number("QUILLET_FAKE_STEAM_SIZE", bytes);
  memcpy(entry->data, &handle, 4);
  memcpy(entry->data + 4, &result, 4);
  memcpy(entry->data + 8, &size, 4);
  entry->size = 12 + bytes;
  return handle;
}

#ifndef FAKE_STEAM_NO_MANUAL_DISPATCH
/* The callback message record as the program lays it out: user handle, callback id, data
 * pointer, data size, filler; 24 bytes. */
struct CallbackMsg {
  int32_t user;
  int32_t id;
  uint8_t* data;
  int32_t size;
  int32_t filler;
};

EXPORT void SteamAPI_ManualDispatch_Init(void) {}

EXPORT int32_t SteamAPI_GetHSteamPipe(void) {
  return 7;
}

EXPORT void SteamAPI_ManualDispatch_RunFrame(int32_t pipe) {
  if (pipe == 7) ++state.frames;
}

EXPORT bool SteamAPI_ManualDispatch_GetNextCallback(int32_t pipe, struct CallbackMsg* message) {
  if (pipe != 7 || state.delivering || state.queued == 0 || state.queue[0].due > state.frames) {
    return false;
  }
  state.delivering = true;
  message->user = 1;
  message->id = state.queue[0].id;
  message->data = state.queue[0].data;
  message->size = state.queue[0].size;
  return true;
}

EXPORT void SteamAPI_ManualDispatch_FreeLastCallback(int32_t pipe) {
  if (pipe != 7 || !state.delivering) return;
  state.delivering = false;
  ++state.freed;
  memmove(&state.queue[0], &state.queue[1], sizeof state.queue[0] * (size_t)(state.queued - 1));
  --state.queued;
}
#endif

/* Without manual dispatch the library would call registered objects: none are, so the
 * responses are dropped. */
EXPORT void SteamAPI_RunCallbacks(void) {
  ++state.runCallbacks;
  ++state.frames;
  while (state.queued > 0 && state.queue[0].due <= state.frames) {
    memmove(&state.queue[0], &state.queue[1], sizeof state.queue[0] * (size_t)(state.queued - 1));
    --state.queued;
  }
}
