#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/natural_sort.h"

namespace quarnel {

// The "value" folder of spec files in the application folder. Created when missing and
// repaired when not writable; every failure there is silent. Always returns the path.
std::filesystem::path get_value_folder();

// Whether files can really be created in folder_path: the system's access test, then a
// probe file ".__perm_chk__.tmp" holding "ok" that is deleted again at once.
bool is_folder_writable(const std::filesystem::path& folder_path);

// The spec file names (entries ending in ".txt" in any case, without that last extension),
// sorted for the spec list. Empty when the folder is missing or anything fails.
std::vector<std::string> get_value_files();

// Shows the value folder in the file manager; an error box "오류" when that fails.
void open_value_folder();

// What open_value_folder uses to show a folder: the platform's opener unless replaced (tests
// replace it). An empty function restores the platform's.
using FolderOpener = std::function<void(const std::filesystem::path&)>;
void set_folder_opener(FolderOpener opener);

// Starts the background permission grant of the value folder and returns at once. The
// thread is not waited for; a thread that cannot be started is no error.
void start_value_folder_grant();

}  // namespace quarnel
