/*
 * Turns a recorded WAV file into text in one of two ways: by running whisper-cli as a child
 * process, or by posting the file as a multipart form and reading a JSON reply. Both paths return
 * either trimmed text or an error string, and both decode the outside bytes lossily before using
 * them as text. Only the local path drops non-speech marks and puts a time limit on the work. No
 * state is kept between calls.
 */
#include "speech/transcribe.h"

#include "common/child_process.h"
#include "common/os_error.h"
#include "common/safe_read.h"
#include "common/utf8.h"
#include "speech/http.h"
#include "speech/locate.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace bw::speech {

namespace {

// 25 << 20 is 26,214,400 bytes, about 819 seconds of audio at 32,000 bytes a second.
constexpr std::size_t openai_upload_limit = 25u << 20;

bool is_blank(char c)
{
    // Compares plain ASCII values, so it does not depend on the locale, and the bytes of a
    // multi-byte UTF-8 character never match.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string lossy(std::string_view bytes)
{
    return utf8::decode_lossy({ reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() });
}

// The word must not be empty, since front() and back() are undefined then; clean_transcript passes
// only words of at least one character. A lone "*" counts as a mark, a lone "(" does not.
bool is_non_speech_mark(std::string_view word)
{
    char first = word.front(), last = word.back();
    return (first == '(' && last == ')') || (first == '[' && last == ']') || (first == '*' && last == '*');
}

}

std::string clean_transcript(std::string_view output)
{
    std::string text;
    std::size_t at = 0;
    while (at < output.size()) {
        while (at < output.size() && is_blank(output[at]))
            ++at;
        std::size_t end = at;
        while (end < output.size() && !is_blank(output[end]))
            ++end;
        if (end > at) {
            std::string_view word = output.substr(at, end - at);
            if (!is_non_speech_mark(word)) {
                // The space is added only before a kept word that follows another, so a dropped
                // mark leaves no gap: "[x] hello (y) there" becomes "hello there".
                if (!text.empty())
                    text += ' ';
                text += word;
            }
        }
        at = end;
    }
    return text;
}

std::chrono::milliseconds whisper_time_limit(std::uintmax_t wav_bytes)
{
    constexpr std::uintmax_t bytes_per_second = 16'000 * 2;
    constexpr std::uintmax_t slowdown = 20;
    // Multiplying before dividing keeps fractions of a second: 48,000 bytes give 1,500 ms, not
    // 1,000. With the slowdown and the fixed two minutes, that recording may take 150 seconds.
    auto recorded = std::chrono::milliseconds(wav_bytes * 1000 / bytes_per_second);
    return std::chrono::minutes(2) + recorded * slowdown;
}

Transcript transcribe(const std::filesystem::path& executable, const std::optional<std::filesystem::path>& store,
                      const std::string& wav, const std::string& language, const std::optional<std::string>& model,
                      std::optional<std::chrono::milliseconds> time_limit)
{
    auto cli = find_whisper_cli(executable, process_search_path());
    if (!cli)
        return std::unexpected(cli.error());
    auto model_path = find_whisper_model(executable, store, model.value_or("base"));
    if (!model_path)
        return std::unexpected(model_path.error());
    if (!time_limit) {
        std::error_code error;
        auto size = std::filesystem::file_size(wav, error);
        // file_size reports failure with the largest possible value, so an error counts as 0 bytes
        // and leaves the plain two minutes.
        time_limit = whisper_time_limit(error ? 0 : size);
    }
    auto run = run_and_capture(
        {
            .program = cli->string(),
            .arguments = { "-m", model_path->string(), "-f", wav, "-l", language, "--no-timestamps", "-t", "4" },
            .stdin_stream = ChildStream::Null,
        },
        time_limit);
    if (!run)
        return std::unexpected("whisper-cli failed: " + run.error());
    // A program that ran but exited with failure is told apart from a failed run above; its own
    // standard error becomes the message.
    if (!run->status.success())
        return std::unexpected("whisper-cli error: " + lossy(run->stderr_bytes));
    // The decoded string is a temporary that lives to the end of this statement, long enough for
    // the view from trim; clean_transcript returns a string of its own.
    return clean_transcript(trim(lossy(run->stdout_bytes)));
}

std::string openai_request_body(const std::string& boundary, const std::string& language, std::string_view wav_bytes)
{
    std::string body;
    // The extra 512 bytes leave room for the part headers, so appending a large recording seldom
    // needs a second allocation.
    body.reserve(wav_bytes.size() + 512);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"model\"\r\n\r\n";
    body += "whisper-1\r\n";
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"language\"\r\n\r\n";
    body += language + "\r\n";
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n";
    body += "Content-Type: audio/wav\r\n\r\n";
    body += wav_bytes;
    // This line break belongs to the delimiter that follows, not to the audio; the "--" after the
    // last boundary ends the form.
    body += "\r\n";
    body += "--" + boundary + "--\r\n";
    return body;
}

Transcript transcribe_openai(const std::string& base_url, const std::string& wav, const std::string& language,
                             const std::string& key)
{
    // The service takes files up to 25 MB (about 13 minutes of this recording format); a larger one
    // is refused here rather than read whole into memory and sent to be rejected.
    auto bytes = read_regular_file(wav, openai_upload_limit);
    if (!bytes)
        return std::unexpected("could not read WAV file: " + bytes.error().message);

    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 would give a negative count; the clamp keeps the suffix to digits.
    long long millis =
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
    std::string boundary = "----brindlewick" + std::to_string(millis);
    std::string body = openai_request_body(boundary, language, *bytes);

    std::string url = base_url;
    // Trailing slashes go first, so the appended path never starts with a double slash.
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    url += "/v1/audio/transcriptions";
    auto reply = http_post(
        url, { "Authorization: Bearer " + key, "Content-Type: multipart/form-data; boundary=" + boundary }, body);
    if (!reply)
        return std::unexpected("curl failed: " + reply.error());
    // A transfer error that comes with a reply is only logged; the body received is still examined
    // below.
    if (!reply->transfer_error.empty())
        std::fprintf(stderr, "[Voice] transcription request failed: %s\n", reply->transfer_error.c_str());

    std::string text = lossy(reply->body);
    // With exceptions off, malformed JSON gives a discarded value that is not an object, so it
    // ends in the last return with the raw text.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_object()) {
        if (auto field = json.find("text"); field != json.end() && field->is_string())
            return std::string(trim(field->get<std::string>()));
        if (auto field = json.find("error"); field != json.end())
            return std::unexpected("OpenAI API error: " + field->dump());
    }
    return std::unexpected("unexpected OpenAI response: " + text);
}

}
