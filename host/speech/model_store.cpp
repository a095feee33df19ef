#include "speech/model_store.h"

#include "common/os_error.h"
#include "common/user_home.h"
#include "speech/http.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

namespace bw::speech {

namespace fs = std::filesystem;

namespace {

struct Model {
    const char* name;
    int size_mb;
};
constexpr std::array supported_models { Model { "small", 466 }, Model { "medium", 1500 }, Model { "large-v3", 3095 } };

std::string model_file_name(std::string_view name)
{
    return "ggml-" + std::string(name) + ".bin";
}

// A name becomes part of a file path and of a web address: it may not leave the store's folder.
std::expected<void, std::string> check_name(std::string_view name)
{
    if (name.empty() || name.find_first_of("/\\") != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::unexpected("invalid model name: " + std::string(name));
    return {};
}

std::optional<std::uintmax_t> size_of(const fs::path& path)
{
    std::error_code error;
    auto size = fs::file_size(path, error);
    if (error)
        return std::nullopt;
    return size;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}

std::expected<fs::path, std::string> model_store_folder()
{
    auto data_home = user_data_home();
    if (!data_home)
        return std::unexpected(std::string("environment variable not found"));
    return *data_home / "com.brindlewick.app" / "whisper-models";
}

std::expected<std::string, std::string> list_whisper_models()
{
    auto folder = model_store_folder();
    if (!folder)
        return std::unexpected(folder.error());
    auto list = nlohmann::json::array();
    for (const auto& model : supported_models) {
        std::string file_name = model_file_name(model.name);
        auto model_size = size_of(*folder / file_name);
        auto partial_size = model_size ? std::nullopt : size_of(*folder / (file_name + ".downloading"));
        // nlohmann's default object keeps its keys sorted, which is the order of the entries.
        list.push_back({
            { "downloaded", model_size.has_value() },
            { "file_size", model_size.value_or(partial_size.value_or(0)) },
            { "filename", file_name },
            { "name", model.name },
            { "size_mb", model.size_mb },
        });
    }
    return list.dump();
}

std::expected<std::string, std::string> download_whisper_model(const std::string& base_url, const std::string& name)
{
    if (auto valid = check_name(name); !valid)
        return std::unexpected(valid.error());
    auto folder = model_store_folder();
    if (!folder)
        return std::unexpected(folder.error());
    std::error_code error;
    fs::create_directories(*folder, error);
    if (error)
        return std::unexpected(os_error_text(error.value()));

    std::string file_name = model_file_name(name);
    fs::path model_path = *folder / file_name;
    fs::path partial_path = *folder / (file_name + ".downloading");
    std::string url = base_url + file_name;

    // The download runs on a thread of its own and answers through a one-shot channel.
    std::promise<std::expected<std::string, std::string>> channel;
    auto answer = channel.get_future();
    std::thread worker([=, channel = std::move(channel)]() mutable {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(partial_path.c_str(), "wb"));
        if (!file) {
            std::fprintf(stderr, "[Voice] cannot write %s: %s\n", partial_path.c_str(), last_os_error().c_str());
            channel.set_value(std::unexpected(std::string("Download failed")));
            return;
        }
        auto downloaded = http_download(url, file.get());
        bool written = std::fflush(file.get()) == 0;
        file.reset();
        std::error_code ignored;
        if (!downloaded || !written) {
            if (!downloaded)
                std::fprintf(stderr, "[Voice] download of %s failed: %s\n", url.c_str(), downloaded.error().c_str());
            fs::remove(partial_path, ignored);
            channel.set_value(std::unexpected(std::string("Download failed")));
            return;
        }
        auto size = size_of(partial_path);
        if (!size || *size < minimum_model_size) {
            fs::remove(partial_path, ignored);
            channel.set_value(std::unexpected(std::string("Downloaded file too small — possible error")));
            return;
        }
        std::error_code rename_error;
        fs::rename(partial_path, model_path, rename_error);
        if (rename_error)
            channel.set_value(std::unexpected("rename failed: " + os_error_text(rename_error.value())));
        else
            channel.set_value(model_path.string());
    });
    try {
        auto result = answer.get();
        worker.join();
        return result;
    } catch (const std::future_error& failure) {
        worker.join();
        return std::unexpected("download channel error: " + std::string(failure.what()));
    }
}

std::expected<void, std::string> delete_whisper_model(const std::string& name)
{
    if (auto valid = check_name(name); !valid)
        return std::unexpected(valid.error());
    auto folder = model_store_folder();
    if (!folder)
        return std::unexpected(folder.error());
    fs::path model_path = *folder / model_file_name(name);
    std::error_code error;
    if (!fs::exists(model_path, error) || error)
        return {};
    if (!fs::remove(model_path, error) && error)
        return std::unexpected(os_error_text(error.value()));
    return {};
}

}
