#pragma once

#include <filesystem>
#include <system_error>

namespace tvl {

// The file-system steps with which a staging folder replaces a data folder,
// replaceable so that tests can make any one of them fail.
class folder_operations {
public:
    virtual ~folder_operations() = default;
    virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);
    // Gives `to` the content of the file (or symbolic link) `from`: a hard
    // link where the file system allows one, else a copy.
    virtual void link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to,
                              std::error_code& error);
};

// A hidden folder beside a data folder that an extraction fills; only a
// finished extraction replaces the data folder with it, in one step, so a
// cancelled or failed one leaves the data folder as it was.
class staging_folder {
public:
    // `target` is the data folder the files are meant for. `operations`
    // (kept, may be null for the real ones) must outlive the object.
    explicit staging_folder(std::filesystem::path target, folder_operations* operations = nullptr);
    // Removes the staging folder unless it was committed (or never made).
    ~staging_folder();
    staging_folder(const staging_folder&) = delete;
    staging_folder& operator=(const staging_folder&) = delete;

    // Creates the target's parent folders and an empty staging folder (a
    // leftover of an interrupted extraction is removed first, and a data
    // folder left aside by an interrupted commit is put back). Throws
    // tvl::setup_failure when a folder cannot be created or a file stands
    // where the data folder must go.
    void prepare();

    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& target() const { return target_; }
    // Where the old data folder waits while the new one takes its place.
    const std::filesystem::path& aside_path() const { return aside_; }

    // Makes the staged files durable (when `sync`) and puts them in the
    // target's place. An existing data folder keeps the files the
    // extraction did not write: they are linked into the staging folder
    // first. Then the old folder is renamed aside, the staging folder
    // renamed into place and the old one removed; a failed step puts the old
    // folder back, so the data folder is either wholly old or wholly new.
    // Every clash (a file where a folder must go, a folder where a file must
    // go) is found before anything changes. Throws tvl::setup_failure.
    void commit(bool sync);

    // Removes the staging folder now.
    void discard();

private:
    void keep_old_files();
    void replace_target();

    folder_operations& operations_;
    std::filesystem::path target_;
    std::filesystem::path path_;
    std::filesystem::path aside_;
    bool created_ = false;
    bool committed_ = false;
};

}  // namespace tvl
