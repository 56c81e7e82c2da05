// Where the effect library's messages go in place of message boxes: the library has no window.
// Only the JPEG functions post messages (libjpeg errors, titled "JPEG Error"). The default sink
// writes "title: text" lines to standard error; a host or a test installs its own.
// Internal to effects/.
#pragma once

namespace qiv {

// title and text are valid only during the call.
using MessageSink = void (*)(void* user, const char* title, const char* text);

// Installs sink (null: the standard-error default) and returns the previous one (and its user
// through previousUser), which a caller may install again to restore it.
MessageSink SetMessageSink(MessageSink sink, void* user, void** previousUser = nullptr);

void PostMessage(const char* title, const char* text);

}  // namespace qiv
