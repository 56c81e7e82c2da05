/*
 * Passes each message to one shared sink that is never null, so posting needs no check.
 */
#include "core/messages.h"

#include <cstdio>

namespace qiv {
namespace {

void StderrSink(void*, const char* title, const char* text) { std::fprintf(stderr, "%s: %s\n", title, text); }

MessageSink gSink = StderrSink;
void* gUser = nullptr;

}  // namespace

MessageSink SetMessageSink(MessageSink sink, void* user, void** previousUser) {
  const MessageSink old = gSink;
  // Must precede the gUser assignment, or the old pointer is lost.
  if (previousUser) *previousUser = gUser;
  gSink = sink ? sink : StderrSink;
  gUser = sink ? user : nullptr;
  return old;
}

// Null strings reach the sink as empty ones.
void PostMessage(const char* title, const char* text) { gSink(gUser, title ? title : "", text ? text : ""); }

}  // namespace qiv
