#pragma once

#include <filesystem>

namespace tvl {

// A hidden folder beside a data folder that an extraction fills; only a
// finished extraction moves its files into the data folder, so a cancelled
// or failed one leaves the data folder as it was.
class staging_folder {
public:
    // `target` is the data folder the files are meant for.
    explicit staging_folder(std::filesystem::path target);
    // Removes the staging folder unless it was committed (or never made).
    ~staging_folder();
    staging_folder(const staging_folder&) = delete;
    staging_folder& operator=(const staging_folder&) = delete;

    // Creates the target's parent folders and an empty staging folder (a
    // leftover of an interrupted extraction is removed first). Throws
    // tvl::setup_failure when a folder cannot be created or a file stands
    // where the data folder must go.
    void prepare();

    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& target() const { return target_; }

    // Makes the staged files durable (when `sync`) and moves them into the
    // target: the whole folder at once when there is none yet, else file by
    // file, replacing files of the same name and keeping the others. Every
    // clash (a file where a folder must go, a folder where a file must go)
    // is found before anything is moved. Throws tvl::setup_failure.
    void commit(bool sync);

    // Removes the staging folder now.
    void discard();

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    bool created_ = false;
    bool committed_ = false;
};

}  // namespace tvl
