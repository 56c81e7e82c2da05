// Files the engine itself wrote for the application to hand back later (the slide-show
// pictures): only these may be deleted by the engine after use.
#pragma once

namespace plr {

void rememberMadeFile(const char* path);
// True (and the file forgotten) when path names a file the engine made and still exists as
// the same file.
bool takeMadeFile(const char* path);

}  // namespace plr
