/*
 * Checks the clean-up of transcripts, the local run of whisper-cli and the upload to an
 * OpenAI-style HTTP service. For the local run, a shell script stands in for whisper-cli and
 * trades data with the tests through plain files in its own folder: it writes down its arguments
 * and replays the stdout, stderr and status files put there beforehand. For the upload, a local
 * HTTP server picks its reply by the path in the base URL and keeps the requests for comparison.
 * Error texts are compared in full, so a new wording in the speech code needs a change here too.
 */
#include "speech/transcribe.h"

#include "../../storage/tests/temp_home.h"
#include "common/tests/eventually.h"
#include "net/tests/http_test_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <future>
#include <regex>
#include <sys/stat.h>

using namespace bw;
using bw::net_tests::read_file;
namespace fs = std::filesystem;

TEST(CleanTranscript, LeavesOutTheMarksForNonSpeech)
{
    // The table fixes the rule word by word: a mark is dropped when one word both begins and ends
    // with its wrapping signs. "(music)" goes, while "(a" and "phrase)" stay because each carries
    // only one of the two signs. A lone "*" counts as a mark, and runs of blanks, tabs and
    // newlines shrink to one space.
    struct Case {
        const char* output;
        const char* text;
    } cases[] = {
        { "[BLANK_AUDIO]", "" },
        { "Hello (music) world *laughs* again [Music] now", "Hello world again now" },
        { "  one\n\ttwo   three  ", "one two three" },
        { "(a whole phrase) stays", "(a whole phrase) stays" }, // neither word is wrapped on its own
        { "* lone asterisks * are marks", "lone asterisks are marks" },
        { "(half [open *star", "(half [open *star" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(speech::clean_transcript(c.output), c.text) << c.output;
}

namespace {

// whisper-cli that records its arguments and prints what the test asks for.
constexpr const char* fake_whisper_cli = R"sh(#!/bin/sh
PATH=/usr/bin:/bin
dir="$(dirname "$0")"
for argument in "$@"; do printf '%s\n' "$argument"; done > "$dir/arguments"
cat "$dir/stdout" 2>/dev/null
cat "$dir/stderr" >&2 2>/dev/null
exit "$(cat "$dir/status" 2>/dev/null || echo 0)"
)sh";

// Lays out two folders: app, where the program lives, and store, where downloaded models go. exe
// is only a path, no file is created for it; the tests use it to say which folder the program runs
// from.
class Transcribe : public test_support::TempHomeTest {
protected:
    void SetUp() override
    {
        // root is inherited, so the base set-up runs before paths are built from it.
        TempHomeTest::SetUp();
        app = root / "app";
        store = root / "store";
        fs::create_directories(app);
        fs::create_directories(store);
        exe = app / "brindlewick";
        wav = (root / "voice.wav").string();
        // The fake script never opens the recording, so its content does not matter here; only its
        // path shows up in the argument check.
        std::ofstream(wav) << "RIFF-fake";
    }
    void install_cli()
    {
        // The temporary stream closes at the end of this statement. That matters because Linux
        // refuses to execute a file that is still open for writing.
        std::ofstream(app / "whisper-cli") << fake_whisper_cli;
        fs::permissions(app / "whisper-cli", fs::perms(0755));
    }
    // A PATH of one empty folder, so that no whisper-cli of this machine is found there.
    fs::path private_path()
    {
        fs::create_directories(root / "bin");
        // The fake script sets a PATH of its own in its first line, so its cat and dirname still
        // work when the test's PATH leads to an empty folder.
        env.set("PATH", (root / "bin").string());
        return root / "bin";
    }
    void put(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    std::vector<std::string> arguments() const
    {
        // The script prints one argument per line without the program name, so index 0 is "-m" and
        // index 1 the model path. An argument with a newline in it would come back as two entries.
        std::vector<std::string> lines;
        std::istringstream in(read_file(app / "arguments"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Leaves the model out unless the test names one, which is the case where the base model is
    // expected.
    speech::Transcript run(std::optional<std::string> model = std::nullopt, std::string language = "de")
    {
        return speech::transcribe(exe, store, wav, language, model);
    }

    fs::path app, store, exe;
    std::string wav;
};

}

TEST_F(Transcribe, RunsWhisperCliWithExactlyTheseArgumentsAndCleansItsOutput)
{
    install_cli();
    put(store / "ggml-small.bin", "model");
    // Leading newline, blank-audio mark and the two wrapped words all have to go, which leaves
    // "Hallo" and "Welt" with one space between them.
    put(app / "stdout", "\n [BLANK_AUDIO] Hallo (Musik) Welt *hustet* \n");
    auto text = run("small");
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "Hallo Welt");
    // The whole list is compared, so an added, missing or reordered option fails. The model name
    // "small" has become the file ggml-small.bin.
    EXPECT_EQ(arguments(), (std::vector<std::string> { "-m", (store / "ggml-small.bin").string(), "-f", wav, "-l", "de",
                                                       "--no-timestamps", "-t", "4" }));
}

TEST_F(Transcribe, WhisperCliInstalledOnThePathIsRun)
{
    // app holds no whisper-cli here, so the lookup has to go on to PATH. The script looks for its
    // files beside itself, which is why stdout is put into bin this time.
    fs::path bin = private_path();
    std::ofstream(bin / "whisper-cli") << fake_whisper_cli;
    fs::permissions(bin / "whisper-cli", fs::perms(0755));
    put(store / "ggml-base.bin", "model");
    put(bin / "stdout", "Guten Tag\n");
    auto text = run();
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "Guten Tag");
}

TEST_F(Transcribe, WithoutAModelArgumentTheBaseModelIsUsedAndNoOtherIsTried)
{
    install_cli();
    // Only the small model is there and the call names none, so it must fail and not fall back on
    // small.
    put(store / "ggml-small.bin", "model");
    auto missing = run();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "whisper model ggml-base.bin not found. Download it in Settings → Voice.");
    // This model lies beside the program and not in the store, so the second run also shows that
    // both folders are searched.
    put(app / "ggml-base.bin", "model");
    ASSERT_TRUE(run());
    EXPECT_EQ(arguments().at(1), (app / "ggml-base.bin").string());
}

TEST_F(Transcribe, Failures)
{
    private_path();
    // Neither program nor model exists yet, so this answer also shows that the program is looked
    // for first. Each later step removes the obstacle of the one before and meets the next.
    EXPECT_EQ(run("small").error(), "whisper-cli binary not found");

    install_cli();
    EXPECT_EQ(run("small").error(), "whisper model ggml-small.bin not found. Download it in Settings → Voice.");

    put(store / "ggml-small.bin", "model");
    put(app / "status", "3");
    put(app / "stderr", "error: failed to read audio \xff file\n");
    // The byte FF cannot occur in UTF-8, so it is replaced by U+FFFD, the bytes EF BF BD. The rest
    // of stderr is passed on as it is, with its last newline.
    EXPECT_EQ(run("small").error(), "whisper-cli error: error: failed to read audio \xEF\xBF\xBD file\n");

    // Without execute bits the file is still found, but starting it fails. This holds for root as
    // well, who needs at least one execute bit.
    fs::permissions(app / "whisper-cli", fs::perms(0644));
    EXPECT_EQ(run("small").error(), "whisper-cli failed: Permission denied (os error 13)");
}

// The real whisper-cli, when scripts/build-whisper.sh has built it, with a random-weight model whose
// decoder always says "w1000": it must run with our arguments, exit 0, and its output be cleaned.
TEST_F(Transcribe, AWhisperCliThatNeverEndsIsStoppedAtTheTimeLimit)
{
    // The shell writes its pid and then turns into sleep through exec, so the pid in the file is
    // that of the sleeping process itself and no child is left over when it is killed.
    std::ofstream(app / "whisper-cli") << "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 600\n";
    fs::permissions(app / "whisper-cli", fs::perms(0755));
    put(store / "ggml-small.bin", "model");
    auto running = std::async(std::launch::async, [&] {
        return speech::transcribe(exe, store, wav, "en", "small", std::chrono::milliseconds(500));
    });
    // The 20 s are a limit for the test, far above the 500 ms given to the call. If they run out,
    // the process is killed before the assertion, because a future from std::async blocks in its
    // destructor until the call has returned.
    bool ended = running.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    pid_t pid = std::stoi(read_file(app / "pid"));
    if (!ended)
        ::kill(pid, SIGKILL); // lets the test end
    ASSERT_TRUE(ended) << "transcription waited without end";
    auto text = running.get();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "whisper-cli failed: no answer within 500 ms; the program was stopped");
    // A killed child keeps its /proc entry until its parent has waited for it, so a missing entry
    // shows both.
    EXPECT_TRUE(testing_support::eventually([&] { return !fs::exists("/proc/" + std::to_string(pid)); }))
        << "whisper-cli was killed and reaped";
}

TEST_F(Transcribe, RealWhisperCliRunsWithARandomWeightModel)
{
    fs::path built = fs::path(BW_SOURCE_DIR) / "host/whisper-cpp/build/bin/whisper-cli";
    if (!fs::exists(built))
        GTEST_SKIP() << "whisper-cli is not built (scripts/build-whisper.sh)";
    fs::create_symlink(built, app / "whisper-cli");
    // The model is written as ggml-base.bin because the run below names no model and so looks for
    // base.
    auto model = bw::run_and_capture({ .program = BW_PYTHON3,
                                       .arguments = { std::string(BW_SPEECH_TEST_DIR) + "/make_random_ggml_model.py",
                                                      (app / "ggml-base.bin").string() } });
    ASSERT_TRUE(model && model->status.success());
    // One second of a quiet tone, 16 kHz mono 16-bit.
    auto sound = bw::run_and_capture({ .program = "sox",
                                       .arguments = { "-n", "-r", "16000", "-c", "1", "-b", "16", wav, "synth", "1",
                                                      "sine", "440", "vol", "0.1" } });
    ASSERT_TRUE(sound && sound->status.success());

    auto text = run(std::nullopt, "en");
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "w1000");
}

TEST(OpenAiRequest, TheMultipartBodyByteForByte)
{
    // The length is given because the bytes hold a NUL, at which a plain literal would end after
    // "RI". R, I, NUL, F, F, CR and LF make seven.
    const std::string wav_bytes("RI\0FF\r\n", 7);
    // Each delimiter is two dashes plus the boundary, so the four dashes of the boundary show up
    // as six, and the closing one has two more at its end. The CR LF inside the recording must
    // survive in front of the CR LF that ends the part.
    EXPECT_EQ(speech::openai_request_body("----brindlewick42", "de", wav_bytes),
              "------brindlewick42\r\n"
              "Content-Disposition: form-data; name=\"model\"\r\n"
              "\r\n"
              "whisper-1\r\n"
              "------brindlewick42\r\n"
              "Content-Disposition: form-data; name=\"language\"\r\n"
              "\r\n"
              "de\r\n"
              "------brindlewick42\r\n"
              "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
              "Content-Type: audio/wav\r\n"
              "\r\n" +
                  wav_bytes +
                  "\r\n"
                  "------brindlewick42--\r\n");
}

namespace {

// Gives each test a folder named after the process and the test, so runs side by side do not meet,
// and a server of its own, so the recorded requests belong to that test alone.
class OpenAi : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("bw-openai-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        wav = (root / "voice.wav").string();
        // The count carries the NUL along and ends the data after "wav-byt". The upload test
        // compares with the file as read back, so the exact bytes are free to change.
        std::ofstream(wav, std::ios::binary) << std::string("RIFF\0\x01\x02wav-bytes", 14);
        server.emplace();
        ASSERT_FALSE(server->port().empty());
    }
    void TearDown() override
    {
        server.reset();
        fs::remove_all(root);
    }

    fs::path root;
    std::string wav;
    // Optional so that SetUp starts the server and TearDown ends it, before the folder is removed.
    std::optional<net_tests::HttpTestServer> server;
};

}

TEST_F(OpenAi, SendsTheFormWithTheKeyOnlyInItsHeaderAndReturnsTheTrimmedText)
{
    // The base ends in a slash here, and the request path must still have just one slash before
    // "v1".
    auto text = speech::transcribe_openai(server->base() + "/text/", wav, "de", "sk-test-secret-1234");
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "Hallo Welt");

    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method + " " + request.path, "POST /text/v1/audio/transcriptions");
    EXPECT_EQ(request.headers.value("authorization", ""), "Bearer sk-test-secret-1234") << request.headers.dump();
    std::string type = request.headers.value("content-type", "");
    std::smatch boundary;
    // The call picks the boundary, so the test takes it from the header and builds the expected
    // body with it. Header and body therefore have to agree.
    ASSERT_TRUE(std::regex_match(type, boundary, std::regex("multipart/form-data; boundary=(----brindlewick[0-9]+)")))
        << type;
    EXPECT_EQ(request.body, speech::openai_request_body(boundary[1], "de", read_file(wav)));
    EXPECT_EQ(request.credential_on_a_command_line, "") << "the key appeared on a command line";
}

TEST_F(OpenAi, RepliesWithoutText)
{
    // The first case reports the API's error object. The others quote the body as it came, so a
    // redirect without a body and a refused connection both leave nothing after the colon.
    struct Case {
        std::string base;
        std::string error;
    } cases[] = {
        { server->base() + "/error",
          R"(OpenAI API error: {"message":"Incorrect API key provided","type":"invalid_request_error"})" },
        { server->base() + "/html", "unexpected OpenAI response: <html><body>Bad gateway</body></html>" },
        { server->base() + "/other", R"(unexpected OpenAI response: {"result": "nothing"})" },
        { server->base() + "/redirect", "unexpected OpenAI response: " }, // not followed, as by curl without -L
        { net_tests::refused_base(), "unexpected OpenAI response: " },
    };
    for (const auto& c : cases) {
        auto text = speech::transcribe_openai(c.base, wav, "en", "sk-test");
        // The streamed part is evaluated only when the assertion fails, that is when there is a
        // text, so *text is not read from an error.
        ASSERT_FALSE(text) << c.base << " answered " << *text;
        EXPECT_EQ(text.error(), c.error) << c.base;
    }
}

TEST_F(OpenAi, AMissingRecordingIsNotSent)
{
    auto text = speech::transcribe_openai(server->base() + "/text", (root / "gone.wav").string(), "en", "sk-test");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "could not read WAV file: No such file or directory (os error 2)");
    // The recording is read before anything is sent, so the server has seen no request.
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(OpenAi, ARecordingOverTheServicesLimitOrNotAFileIsNotReadNorSent)
{
    fs::path large = root / "large.wav";
    std::ofstream(large).close();
    // 25u << 20 is 26214400 bytes, and the one byte more puts the file just over the limit.
    fs::resize_file(large, (25u << 20) + 1); // sparse: nothing is written to disk
    auto text = speech::transcribe_openai(server->base() + "/text", large.string(), "en", "sk-test");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "could not read WAV file: " + large.string() +
                                " is larger than 25 MiB, the most that is read from one file");

    fs::path fifo = root / "fifo.wav";
    // A plain open of a fifo for reading blocks until a writer comes, and none comes here. The
    // call has to refuse it by its file type or the test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    text = speech::transcribe_openai(server->base() + "/text", fifo.string(), "en", "sk-test");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "could not read WAV file: " + fifo.string() + " is not a regular file");
    EXPECT_TRUE(server->requests().empty());
}
