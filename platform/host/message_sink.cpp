/*
 * Routes messages, errors and progress through one process-wide sink pointer and its user value,
 * which are replaced together. The three posting functions differ only in the kind and in which
 * fields they fill.
 */
#include "platform/host/message_sink.h"

#include <cstdio>

namespace pf {
namespace {

void stderrSink(void*, MessageKind kind, const char* title, const char* text, int percent) {
  if (kind == MessageKind::Progress) {
    std::fprintf(stderr, "%s: %d%%\n", title ? title : "", percent);
  } else {
    std::fprintf(stderr, "%s%s: %s\n", kind == MessageKind::Error ? "error: " : "",
                 title ? title : "", text ? text : "");
  }
}

MessageSink gSink = stderrSink;
void* gUser = nullptr;

void post(MessageKind kind, const char* title, const char* text, int percent) {
  // Null strings become empty here, so an installed sink gets no null title or text from the
  // posting functions.
  gSink(gUser, kind, title ? title : "", text ? text : "", percent);
}

}  // namespace

MessageSink setMessageSink(MessageSink sink, void* user, void** previousUser) {
  MessageSink old = gSink;
  // Read out before gUser is overwritten below, or the caller would get the new value back.
  if (previousUser) *previousUser = gUser;
  gSink = sink ? sink : stderrSink;
  gUser = sink ? user : nullptr;
  return old;
}

void postMessage(const char* title, const char* text) { post(MessageKind::Message, title, text, 0); }
void postError(const char* title, const char* text) { post(MessageKind::Error, title, text, 0); }
void postProgress(const char* title, int percent) { post(MessageKind::Progress, title, "", percent); }

}  // namespace pf
