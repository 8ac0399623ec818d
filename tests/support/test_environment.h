#pragma once

#include <filesystem>
#include <string>

namespace tarvenix::test {

/// The private folder this test process keeps its settings in (TARVENIX_CONFIG_DIR).
const std::filesystem::path& ConfigDir();

/// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    /// Full path of a file named `name` inside the folder.
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

/// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);
/// Gives the file exactly `content`, written directly (not through the platform's writer).
void WriteWholeFile(const std::string& path, const std::string& content);
/// Returns once the system's clock for file times has moved past the time of change `path`
/// has now: file times are kept to the clock's tick, so that a change made after this shows
/// in the file's stamp even when it keeps the file's size and time of modification.
void WaitPastChangeTime(const std::string& path);
/// Another program's change of the file at `path` that keeps its size and its times of
/// access and modification (as copies that keep times do): `bytes` written over it at
/// `offset`, in place.
void RewriteKeepingTimes(const std::string& path, const std::string& bytes, long long offset = 0);

}  // namespace tarvenix::test
