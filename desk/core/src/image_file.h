// SPDX-License-Identifier: Apache-2.0
// Reading a firmware image file: the one thing the loader needs of the file system.
#pragma once

#include <string>
#include <vector>

namespace tolva6 {

enum class ImageRead { Read, NotFound, NotReadable, TooLong };

// Returns the bytes of the file at path (UTF-8) in bytes; only a plain file is opened for
// reading. A folder, a FIFO or a device is NotReadable; a file longer than longest is TooLong and
// is not read.
ImageRead readImageFile(const std::string& path, std::size_t longest, std::vector<char>& bytes);

}  // namespace tolva6
