#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace quarnel {

// Writes a file under a temporary name in the target's own folder and puts it in place of the
// target only once every byte is on the disk, so a reader, a crash or a full disk only ever
// sees the old content or the new, never a torn or empty file.
//
// Every failure is a std::system_error carrying the system's reason and naming the target;
// the temporary file is then removed and the target stays exactly as it was. A target the
// owner made read-only is never replaced (the system would allow renaming over it).
class AtomicFileWriter {
 public:
  // Creates the temporary file beside target.
  explicit AtomicFileWriter(std::filesystem::path target);
  // Removes the temporary file unless it has been committed.
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Appends bytes; a short write or a full disk is an error.
  void write(std::string_view bytes);
  // Flushes the content to the disk and closes the temporary file. After it the file at
  // temp_path() holds the complete content and can be read back (for instance to check it).
  void finish();
  // Finishes if not done yet, then renames the temporary file over the target.
  void commit();

  const std::filesystem::path& target() const;
  const std::filesystem::path& temp_path() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The whole replacement in one call: the target holds exactly bytes afterwards, or, when this
// throws std::system_error, exactly what it held before.
void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace quarnel
