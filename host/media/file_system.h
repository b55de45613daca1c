#pragma once
// What the platform files give the output files: writes, seeks and closes
// on a descriptor or HANDLE; a file put in place of another, a file removed,
// by name. Those that answer a text answer why they failed, or an empty one.
#include <cstddef>
#include <cstdint>
#include <string>

// Writes some of `bytes` (at least one, or fails); `written` says how many.
std::string writeSome(intptr_t handle, const char* data, size_t bytes, size_t& written);
// From the start of the file.
std::string seekTo(intptr_t handle, int64_t position);
std::string closeHandle(intptr_t handle);
// Replaces `to` with `from` at once.
std::string replaceFile(const std::string& from, const std::string& to);
// Removes the file if it is there.
void removeFile(const std::string& path);
