/*
 * Drives a real VoiceManager with a shell script in place of voxtrel and two lambdas in place of
 * the transcribers. The script notes its pid and recording path in calls.log beside it, and the
 * tests poll that log to learn when a recorder is up. Transcriber calls, host log lines and events
 * are collected in the fixture and compared after the stop. The manager is made at the first use
 * of voice(), so settings have to be changed before that, and the collected calls and log lines
 * have locks because the manager may call back from other threads.
 */
#include "common/tests/eventually.h"
#include "core/tests/fakes.h"
#include "speech/voice_manager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace bw;
using bw::testing_support::eventually;
namespace fs = std::filesystem;

namespace {

// Gives an empty string when the file cannot be opened, so calls.log can be polled before the
// script has created it.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A stand-in for voxtrel: empties its file as it starts (as voxtrel does), prints the status and level
// lines (one padded, one blank), a diagnostic, and on "stop" writes the recording and exits. It logs
// what it saw to calls.log.
constexpr const char* fake_voxtrel = R"(#!/bin/sh
log="$(dirname "$0")/calls.log"
: > "$1"
echo "start $$ $1" >> "$log"
echo "ERROR: recording started → $1" >&2
echo '{"status":"recording"}'
echo '   {"level":0.5}   '
echo ''
while read -r line; do
  if [ "$line" = stop ]; then
    echo "stop $$" >> "$log"
    printf 'RIFF-recording-of-%s' "$$" > "$1"
    echo '{"status":"stopped"}'
    exit 0
  fi
done
echo "end-of-input $$" >> "$log"
exit 0
)";

struct TranscriberCall {
    std::string kind; // "local" or "cloud"
    std::string wav;
    std::string language;
    std::string model_or_key;
    std::string contents; // of the wav file at the time of the call
};

// Keeps everything of a test below one root: app for the recorder and its log, run and tmp as the
// two places where recordings may go.
class Voice : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("bw-voice-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "app");
        fs::create_directories(root / "run");
        // Set in a step of its own, since the mode of a newly created folder depends on the umask.
        fs::permissions(root / "run", fs::perms(0700));
        fs::create_directories(root / "tmp");
        places = { .runtime_dir = root / "run", .temp_dir = root / "tmp" };
        install_voxtrel(fake_voxtrel);
    }
    void TearDown() override
    {
        // The manager has to end first: its callbacks use members of this fixture and its
        // recorders work below root.
        manager.reset();
        fs::remove_all(root);
    }

    // Opening the stream empties an existing file, so a test can call this again to put its own
    // script in place of the default one.
    void install_voxtrel(const std::string& script)
    {
        std::ofstream(root / "app/voxtrel") << script;
        fs::permissions(root / "app/voxtrel", fs::perms(0755));
    }

    // Makes the manager at the first call and returns the same one from then on. places and
    // exit_grace are read at that moment; a later change has no effect until manager is reset and
    // made anew.
    speech::VoiceManager& voice()
    {
        if (!manager) {
            speech::VoiceOptions options {
                .executable = root / "app/brindlewick",
                .recordings = places,
                .transcribers = {
                    .local =
                        [this](const std::string& wav, const std::string& language,
                               const std::optional<std::string>& model) {
                            return record({ "local", wav, language, model.value_or("<none>"), "" }, wav);
                        },
                    .cloud =
                        [this](const std::string& wav, const std::string& language, const std::string& key) {
                            return record({ "cloud", wav, language, key, "" }, wav);
                        },
                },
                .log =
                    [this](std::string_view line) {
                        std::lock_guard guard(log_lock);
                        log += line;
                    },
                .exit_grace = exit_grace,
            };
            manager = std::make_unique<speech::VoiceManager>(events, std::move(options));
        }
        return *manager;
    }

    // Both transcribers end here, and the order of the steps counts. The hook runs first and may
    // block, so contents show the file as it is after the wait. The call is stored before the
    // throw, so a failing transcriber is still counted.
    speech::Transcript record(TranscriberCall call, const std::string& wav)
    {
        if (before_transcribing)
            before_transcribing();
        call.contents = read_file(wav);
        {
            std::lock_guard guard(calls_lock);
            calls.push_back(std::move(call));
        }
        if (throw_in_transcriber)
            throw std::runtime_error("transcriber failed");
        // A missing recording gives an error, so a test that gets its text back has also shown
        // that the file was still there.
        if (!fs::exists(wav))
            return std::unexpected(std::string("whisper-cli error: cannot open ") + wav);
        return std::string("hello world");
    }

    std::string calls_log() const { return read_file(root / "app/calls.log"); }
    std::string host_log()
    {
        // Returns a copy made under the lock, so the caller can search it while more lines arrive.
        std::lock_guard guard(log_lock);
        return log;
    }
    // "<target> <payload>" of each event of that name, in order of arrival. The two names come
    // from different threads, so only their own orders are fixed.
    std::vector<std::string> events_named(std::string_view name) const
    {
        std::vector<std::string> out;
        for (const auto& e : events.events()) {
            if (e.name == name)
                out.push_back(e.target + " " + e.payload);
        }
        return out;
    }
    // The pid and recording path of the index-th voxtrel started ({-1, ""} when there is none yet).
    std::pair<pid_t, std::string> started(int index) const
    {
        std::istringstream lines(calls_log());
        std::string line;
        // seen rises with each start line that has a pid, so index 0 is the first recorder. With
        // the lines "start 100 a", "stop 100" and "start 200 b", index 1 gives 200 and "b".
        for (int seen = -1; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string word;
            std::pair<pid_t, std::string> found { -1, "" };
            // The pid is read before the counter moves, so a start line without one is not
            // counted. Some scripts log no path; the path is then empty.
            if (words >> word && word == "start" && words >> found.first && ++seen == index) {
                words >> found.second;
                return found;
            }
        }
        return { -1, "" };
    }
    pid_t started_pid(int index) const { return started(index).first; }
    std::string started_path(int index) const { return started(index).second; }
    std::size_t call_count()
    {
        // For tests in which a transcription may still be running. The others read calls directly,
        // after the stop that made the call has returned.
        std::lock_guard guard(calls_lock);
        return calls.size();
    }

    fs::path root;
    speech::RecordingPlaces places;
    fakes::FakeEventSink events;
    // How long a stop waits for the recorder to exit before it is killed. It is long by default,
    // so that a slow machine does not fail the ordinary tests.
    std::chrono::milliseconds exit_grace = std::chrono::seconds(8);
    // Runs inside the transcriber before the file is read; a test can block in it to hold a
    // transcription open.
    std::function<void()> before_transcribing;
    std::mutex calls_lock;
    std::vector<TranscriberCall> calls;
    bool throw_in_transcriber = false;
    std::mutex log_lock;
    std::string log;
    std::unique_ptr<speech::VoiceManager> manager;
};

// True once the process has ended and its parent has waited for it, since an ended child keeps its
// /proc entry until then. A pid of -1, meaning no recorder yet, gives true as well, so tests first
// wait for a positive pid.
bool process_gone(pid_t pid)
{
    return !fs::exists("/proc/" + std::to_string(pid));
}

// The default values stand for a path where nothing exists.
struct Mode {
    bool exists = false;
    bool link = false;
    unsigned permissions = 0;
    uid_t owner = 0;
};
Mode mode_of(const fs::path& path)
{
    // lstat describes a symbolic link itself and not its target; with stat the link field could
    // never be true.
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0)
        return {};
    // The mask keeps the set-id and sticky bits along with the usual nine, so a comparison with
    // 0700 also fails when one of those is set.
    return { true, S_ISLNK(status.st_mode), status.st_mode & 07777u, status.st_uid };
}

}

TEST_F(Voice, StartThenStopTranscribesTheRecordingAndDeletesIt)
{
    ASSERT_TRUE(voice().start("de-DE"));
    // The two events are the status and the level line. The diagnostic comes on stderr, a separate
    // stream with no fixed order to stdout, so it is awaited on its own.
    ASSERT_TRUE(events.wait_for_events(2, std::chrono::seconds(10)));
    ASSERT_TRUE(eventually([&] { return host_log().find("recording started") != std::string::npos; }));

    auto text = voice().stop(std::nullopt, std::nullopt, "small");
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "hello world");

    const std::string wav = started_path(0);
    EXPECT_EQ(fs::path(wav).parent_path(), root / "run/brindlewick");
    EXPECT_EQ(events_named("voice-status"), (std::vector<std::string> { "* stopped", "* transcribing" }));
    // The recorder prints its last line while it ends, and that event may still be on its way when
    // the stop has returned.
    ASSERT_TRUE(eventually([&] { return events_named("voice-transcript").size() == 3; }));
    EXPECT_EQ(events_named("voice-transcript"), (std::vector<std::string> {
                                                    R"(* {"status":"recording"})",
                                                    R"(* {"level":0.5})", // trimmed; the blank line is left out
                                                    R"(* {"status":"stopped"})",
                                                }));
    // The whole log is compared: stderr lines go there with their prefix, and the JSON lines from
    // stdout do not.
    EXPECT_EQ(host_log(), "[voxtrel] ERROR: recording started → " + wav + "\n");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "local");
    EXPECT_EQ(calls[0].wav, wav);
    EXPECT_EQ(calls[0].language, "de");
    EXPECT_EQ(calls[0].model_or_key, "small");
    EXPECT_EQ(calls[0].contents, "RIFF-recording-of-" + std::to_string(started_pid(0)))
        << "voxtrel finished the file before the transcription";
    EXPECT_NE(calls_log().find("stop "), std::string::npos);
    EXPECT_FALSE(fs::exists(wav)) << "the recording is deleted after transcription";
}

TEST_F(Voice, LanguageIsThePartBeforeTheFirstDash)
{
    for (auto [lang, language] : { std::pair { "de-DE", "de" }, { "en", "en" }, { "zh-Hant-TW", "zh" }, { "", "" } }) {
        calls.clear();
        ASSERT_TRUE(voice().start(lang));
        // There is no wait for the script to come up. Its standard input holds the "stop" line
        // until the script gets to reading it.
        ASSERT_TRUE(voice().stop("local", std::nullopt, std::nullopt));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].language, language) << lang;
        EXPECT_EQ(calls[0].model_or_key, "<none>");
    }
}

TEST_F(Voice, ProviderAndKeyChooseTheTranscriber)
{
    // The cloud is chosen when the key is not empty and the provider is absent or exactly
    // "openai". "OpenAI" with a key stays local, so the comparison heeds upper and lower case.
    struct Case {
        std::optional<std::string> provider;
        std::optional<std::string> key;
        std::string kind;
    } cases[] = {
        { std::nullopt, std::nullopt, "local" },
        { std::nullopt, "", "local" },
        { std::nullopt, "sk-1", "cloud" }, // an absent provider means "openai"
        { "openai", "sk-1", "cloud" },
        { "openai", "", "local" },
        { "local", "sk-1", "local" },
        { "OpenAI", "sk-1", "local" },
    };
    for (const auto& c : cases) {
        calls.clear();
        ASSERT_TRUE(voice().start("en"));
        ASSERT_TRUE(voice().stop(c.provider, c.key, "medium"));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].kind, c.kind) << c.provider.value_or("<absent>") << " / " << c.key.value_or("<absent>");
        // The key is dereferenced for cloud cases only, and each of those has one.
        EXPECT_EQ(calls[0].model_or_key, c.kind == "cloud" ? *c.key : "medium");
    }
}

TEST_F(Voice, AStartWhileRecordingKillsTheOldRecorderWithoutATranscript)
{
    ASSERT_TRUE(voice().start("en"));
    ASSERT_TRUE(eventually([&] { return started_pid(0) > 0; }));
    // The pid is taken before the second start, so the test can follow this process after it has
    // given way.
    pid_t first = started_pid(0);
    ASSERT_TRUE(voice().start("de"));
    ASSERT_TRUE(eventually([&] { return process_gone(first); })) << "the first voxtrel was killed and reaped";
    ASSERT_TRUE(eventually([&] { return started_pid(1) > 0; }));

    EXPECT_FALSE(fs::exists(started_path(0))) << "the recording that gave way left no file";

    auto text = voice().stop(std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(text) << text.error();
    // Two recordings were started but one was transcribed, with the language, path and content of
    // the second.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].language, "de");
    EXPECT_EQ(calls[0].wav, started_path(1));
    EXPECT_EQ(calls[0].contents, "RIFF-recording-of-" + std::to_string(started_pid(1)));
    // The search includes the pid, because the second recorder did log a stop of its own.
    EXPECT_EQ(calls_log().find("stop " + std::to_string(first)), std::string::npos)
        << "the killed recorder never got stop";
}

TEST_F(Voice, AStopAfterAStopHasNoRecordingOfItsOwn)
{
    ASSERT_TRUE(voice().start("en"));
    ASSERT_TRUE(voice().stop(std::nullopt, std::nullopt, std::nullopt));

    auto second = voice().stop(std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "no recording found");
    // Each stop announces "stopped", even when there is nothing to stop; "transcribing" follows
    // only when there is a recording.
    EXPECT_EQ(events_named("voice-status"), (std::vector<std::string> { "* stopped", "* transcribing", "* stopped" }));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(Voice, AStopWithoutAnyRecordingAnswersNoRecordingFound)
{
    auto text = voice().stop(std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "no recording found");
    EXPECT_EQ(events_named("voice-status"), std::vector<std::string> { "* stopped" });
    EXPECT_TRUE(calls.empty());
}

TEST_F(Voice, ATranscriberThatFailsBreaksTheChannel)
{
    throw_in_transcriber = true;
    ASSERT_TRUE(voice().start("en"));
    auto text = voice().stop(std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(text);
    // The exception must come back as an error value and not leave stop(). Only the start of the
    // text is compared, as the rest may vary.
    EXPECT_TRUE(text.error().starts_with("transcribe channel error: ")) << text.error();
    EXPECT_FALSE(fs::exists(started_path(0)));
}

TEST_F(Voice, WhenTheRecordersOutputEndsItIsToldToStop)
{
    // The script closes its stdout with exec but runs on, so the manager sees the end of the
    // output of a living process. The trap logs the TERM that must follow. The sleeps are short
    // because a shell runs a trap only after the command in the foreground has ended.
    install_voxtrel(R"(#!/bin/sh
log="$(dirname "$0")/calls.log"
trap 'echo TERM >> "$log"; exit 0' TERM
echo "start $$" >> "$log"
exec >&-
while :; do sleep 0.05; done
)");
    ASSERT_TRUE(voice().start("en"));
    EXPECT_TRUE(eventually([&] { return calls_log().find("TERM") != std::string::npos; }));
}

TEST_F(Voice, ARecorderThatIgnoresStopIsKilledAfterTheGracePeriod)
{
    // This recorder ignores TERM and never reads its input, so neither the "stop" line nor the
    // signal ends it and SIGKILL is all that is left.
    install_voxtrel(R"(#!/bin/sh
echo "start $$" >> "$(dirname "$0")/calls.log"
trap '' TERM
exec > /dev/null
while :; do sleep 0.05; done
)");
    exit_grace = std::chrono::milliseconds(300);
    ASSERT_TRUE(voice().start("en"));
    ASSERT_TRUE(eventually([&] { return started_pid(0) > 0; }));
    EXPECT_TRUE(voice().stop(std::nullopt, std::nullopt, std::nullopt)) << "the stop went on to transcribe";
    // Checked without polling: the recorder must already be reaped when stop returns.
    EXPECT_TRUE(process_gone(started_pid(0)));
    ASSERT_EQ(calls.size(), 1u);
    // The stop gave a text, so record() found the file. It exists and is empty, because this
    // script never writes to it.
    EXPECT_EQ(calls[0].contents, "") << "nothing was recorded";
}

TEST_F(Voice, StartErrors)
{
    fs::remove(root / "app/voxtrel");
    auto missing = voice().start("en");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "voxtrel binary not found");

    std::ofstream(root / "app/voxtrel") << "not a program";
    // A file without execute bits passes the lookup and fails only when it is started, hence a
    // different message from the one for a missing file.
    fs::permissions(root / "app/voxtrel", fs::perms(0644));
    auto not_runnable = voice().start("en");
    ASSERT_FALSE(not_runnable);
    EXPECT_TRUE(not_runnable.error().starts_with("Failed to spawn voxtrel: Permission denied")) << not_runnable.error();

    // A failed start leaves no file behind and nothing for a stop to transcribe.
    EXPECT_TRUE(fs::is_empty(root / "run/brindlewick"));
    auto text = voice().stop(std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "no recording found");
    EXPECT_TRUE(calls.empty());
}

TEST_F(Voice, CommandsDecodeTheirArgumentsAndRunTheManager)
{
    CommandTable table;
    speech::register_voice_commands(table, voice());
    // prepare decodes the arguments and tells how the command is to run. The stop is asynchronous,
    // as it waits for the recorder and then for the transcription.
    EXPECT_EQ(table.prepare("stop_voice_recognition", nlohmann::json::object())->runs, Runs::Async);
    EXPECT_EQ(table.prepare("start_voice_recognition", { { "lang", "en" } })->runs, Runs::Sync);
    // lang has no default, so the decoding fails without it.
    EXPECT_FALSE(table.prepare("start_voice_recognition", nlohmann::json::object()));

    ASSERT_EQ(table.call("start_voice_recognition", { { "lang", "de-AT" } }), CommandResult(nullptr));
    // The provider is null and the key is left out; both have to decode as absent.
    auto text = table.call("stop_voice_recognition", { { "whisperProvider", nullptr }, { "whisperModel", "small" } });
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "hello world");
    EXPECT_EQ(calls.at(0).language, "de");
}

TEST_F(Voice, EachRecordingIsAFileOfItsOwnInAFolderOnlyTheUserCanEnter)
{
    ASSERT_TRUE(voice().start("en"));
    ASSERT_TRUE(eventually([&] { return started_pid(0) > 0; }));
    fs::path first = started_path(0);
    EXPECT_EQ(first.parent_path(), root / "run/brindlewick");
    EXPECT_TRUE(first.filename().string().ends_with(".wav")) << first;
    // Both modes are read while the recorder is still running, so they describe the file in use
    // and not one tidied up later.
    Mode folder = mode_of(first.parent_path()), file = mode_of(first);
    EXPECT_EQ(folder.permissions, 0700u);
    EXPECT_EQ(folder.owner, ::geteuid());
    EXPECT_TRUE(file.exists) << "the file is there while recording";
    EXPECT_EQ(file.permissions, 0600u);

    ASSERT_TRUE(voice().start("en"));
    ASSERT_TRUE(eventually([&] { return started_pid(1) > 0; }));
    EXPECT_NE(started_path(1), first.string());
    EXPECT_EQ(mode_of(started_path(1)).permissions, 0600u);
    ASSERT_TRUE(voice().stop(std::nullopt, std::nullopt, std::nullopt));
    // The first file went when the second start replaced it, the second after its transcription.
    // The folder itself stays.
    EXPECT_TRUE(fs::is_empty(root / "run/brindlewick"));
}

TEST_F(Voice, ARuntimeFolderThatIsNotPrivateIsNotUsed)
{
    const fs::path runtime = root / "run/brindlewick";
    const fs::path elsewhere = root / "elsewhere";
    // prepare puts something in the way at the runtime path, and uses_runtime_folder says whether
    // the recording may still go there. Of these cases only our own folder with too wide a mode is
    // used, after being narrowed to 0700; the others send the recording to a folder below tmp.
    struct Case {
        std::string name;
        std::function<void()> prepare;
        bool uses_runtime_folder;
    } cases[] = {
        { "a link to another folder",
          [&] {
              fs::create_directories(elsewhere);
              fs::permissions(elsewhere, fs::perms(0700));
              fs::create_directory_symlink(elsewhere, runtime);
          },
          false },
        { "a file", [&] { std::ofstream(runtime) << "x"; }, false },
        { "another user's folder",
          [&] {
              fs::create_directory(runtime);
              fs::permissions(runtime, fs::perms(0700));
              ASSERT_EQ(::chown(runtime.c_str(), 65534, 65534), 0);
          },
          false },
        { "our folder open to everyone",
          [&] {
              fs::create_directory(runtime);
              // Set after the folder is made, because the umask would take bits away from a mode
              // given at creation.
              fs::permissions(runtime, fs::perms(0777));
          },
          true },
        { "no runtime folder", [&] { places.runtime_dir.reset(); }, false },
    };
    for (auto& c : cases) {
        if (c.name == "another user's folder" && ::geteuid() != 0)
            continue; // only root can give a folder away
        // The old manager ends first, since it holds the places of the last case and may own a
        // folder below tmp. calls.log is removed so that index 0 means the recorder of this case.
        manager.reset();
        fs::remove_all(root / "app/calls.log");
        // For a symbolic link this removes the link and not its target, so elsewhere is removed
        // separately.
        fs::remove_all(runtime);
        fs::remove_all(elsewhere);
        fs::remove_all(root / "tmp");
        fs::create_directories(root / "tmp");
        // Set anew for each case because the last one clears runtime_dir. prepare has to run
        // before voice() makes the manager with these values.
        places = { .runtime_dir = root / "run", .temp_dir = root / "tmp" };
        c.prepare();

        ASSERT_TRUE(voice().start("en")) << c.name;
        ASSERT_TRUE(eventually([&] { return started_pid(0) > 0; })) << c.name;
        fs::path wav = started_path(0);
        if (c.uses_runtime_folder)
            EXPECT_EQ(wav.parent_path(), runtime) << c.name;
        else
            EXPECT_EQ(wav.parent_path().parent_path(), root / "tmp") << c.name << ": " << wav;
        Mode folder = mode_of(wav.parent_path());
        EXPECT_FALSE(folder.link) << c.name;
        EXPECT_EQ(folder.permissions, 0700u) << c.name;
        EXPECT_EQ(folder.owner, ::geteuid()) << c.name;
        EXPECT_EQ(mode_of(wav).permissions, 0600u) << c.name;
        // elsewhere exists only in the link case, where it must still be empty.
        EXPECT_FALSE(fs::exists(elsewhere) && !fs::is_empty(elsewhere)) << c.name << ": written through the link";
        ASSERT_TRUE(voice().stop(std::nullopt, std::nullopt, std::nullopt)) << c.name;
    }
    // The folder below tmp lives as long as the manager, so it can be checked only after the
    // manager is gone.
    manager.reset();
    EXPECT_TRUE(fs::is_empty(root / "tmp")) << "the folder of our own goes when the host ends";
}

TEST_F(Voice, ARecordingStartedWhileAnotherIsTranscribedLeavesThatOnesFileAlone)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Atomic because the transcriber raises it on another thread while the test polls it.
    std::atomic<int> transcribing { 0 };
    before_transcribing = [&] {
        // The increment gives the old value: 0 for the first transcription, which waits, and 1 for
        // the second, which goes straight on. Counting before the wait lets the test see that the
        // first one has begun.
        if (transcribing++ == 0)
            released.wait(); // the first transcription waits until the second recording runs
    };

    ASSERT_TRUE(voice().start("en"));
    ASSERT_TRUE(eventually([&] { return started_pid(0) > 0; }));
    auto first = std::async(std::launch::async, [&] { return voice().stop(std::nullopt, std::nullopt, std::nullopt); });
    ASSERT_TRUE(eventually([&] { return transcribing > 0; }));

    ASSERT_TRUE(voice().start("de"));
    ASSERT_TRUE(eventually([&] { return started_pid(1) > 0; }));
    EXPECT_NE(started_path(1), started_path(0));
    // Released only now because the script empties its file before it logs its start. If both
    // recordings shared a file, the first transcription would read it from here on and find it
    // empty.
    release.set_value();
    ASSERT_TRUE(first.get());
    ASSERT_EQ(call_count(), 1u);
    EXPECT_EQ(calls[0].wav, started_path(0));
    EXPECT_EQ(calls[0].contents, "RIFF-recording-of-" + std::to_string(started_pid(0)))
        << "the second start did not empty the first recording";
    EXPECT_FALSE(fs::exists(started_path(0)));
    // The second recorder is still running, so its file has to outlast the clean-up after the
    // first transcription.
    EXPECT_TRUE(fs::exists(started_path(1))) << "the first transcription deleted its own file only";

    ASSERT_TRUE(voice().stop(std::nullopt, std::nullopt, std::nullopt));
    ASSERT_EQ(call_count(), 2u);
    EXPECT_EQ(calls[1].language, "de");
    EXPECT_EQ(calls[1].contents, "RIFF-recording-of-" + std::to_string(started_pid(1)));
}

TEST_F(Voice, AStartDoesNotWaitForAStopThatWaitsForItsRecorder)
{
    // Logs what it reads but does not act on "stop", and ignores TERM, so a stop has to wait out
    // the whole grace period.
    install_voxtrel(R"(#!/bin/sh
log="$(dirname "$0")/calls.log"
echo "start $$ $1" >> "$log"
trap '' TERM
exec > /dev/null
while read -r line; do echo "got $line" >> "$log"; done
while :; do sleep 0.05; done
)");
    // Well above the 2 s allowed for the start below, so a start that waited for this stop would
    // be noticed.
    exit_grace = std::chrono::seconds(6);
    ASSERT_TRUE(voice().start("en"));
    ASSERT_TRUE(eventually([&] { return started_pid(0) > 0; }));
    auto stopping =
        std::async(std::launch::async, [&] { return voice().stop(std::nullopt, std::nullopt, std::nullopt); });
    // Once the script has logged the line, the stop has sent it and is now waiting for the
    // recorder to exit.
    ASSERT_TRUE(eventually([&] { return calls_log().find("got stop") != std::string::npos; }));

    auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(voice().start("de"));
    auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_LT(waited, std::chrono::seconds(2)) << "the start waited for the stop's recorder";
    // A wait of zero seconds only asks for the state; timeout means that the stop has not returned
    // yet.
    EXPECT_EQ(stopping.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the stop was still waiting while the start ran";

    ASSERT_TRUE(eventually([&] { return started_pid(1) > 0; }));
    // Blocks until the grace period is over and the first recorder has been killed, after which
    // the stop still has to give a text.
    EXPECT_TRUE(stopping.get()) << "the stopped recording is still transcribed";
    EXPECT_TRUE(process_gone(started_pid(0)));
    EXPECT_FALSE(process_gone(started_pid(1))) << "the new recording runs on";
}
