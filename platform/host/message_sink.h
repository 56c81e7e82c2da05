// Where messages and progress go in place of message boxes and progress bars: the engine
// has no window. The default sink writes to standard error; a host or a test replaces it.
#pragma once

namespace pf {

enum class MessageKind { Message, Error, Progress };

// title and text are valid only during the call; percent is used by Progress only.
using MessageSink = void (*)(void* user, MessageKind kind, const char* title, const char* text,
                             int percent);

// Installs sink (null: the standard-error default); returns the previous sink (and its user
// through previousUser), which a caller may install again to restore it.
MessageSink setMessageSink(MessageSink sink, void* user, void** previousUser = nullptr);

void postMessage(const char* title, const char* text);
void postError(const char* title, const char* text);
void postProgress(const char* title, int percent);

}  // namespace pf
