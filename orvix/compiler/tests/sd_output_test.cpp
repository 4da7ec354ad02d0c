// The SD-card output onto a folder standing for the card: every card file
// and the packed container checked by the independent walker, the numbering
// from 24, and failures that keep the card's old "orvix.kzp".
#include "board_test_util.h"

#include "orvix/compiler/sd_output.h"
#include "platform/file_io.h"
#include "platform/resources.h"
#include "platform/system_text.h"
#include "platform/testing/recording_ui.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvix;
using namespace orvix::test;

namespace {

// The fixture holds one job that is ready to write, with the card and the program's files in two
// separate folders below the temporary one. Tests change the job in place and then call Write.
class SdOutput : public testing::Test {
protected:
    void SetUp() override {
        UseBuiltinResources(OrvixBuiltinResources());
        ASSERT_FALSE(Fixtures().empty());
        fs::create_directory(card());
        fs::create_directory(program());
        job.cardRoot = card() + "/";
        job.containerPath = program() + "/orvix.rs1";
        job.pack = InProcessPacker();
        job.env.sources.textRenderer = &renderer;
        job.env.tempFolder = program() + "/";
        job.env.showProgress = false;
        job.env.settings.PANELX = 192;
        job.env.settings.PANELY = 64;
    }
    std::string F(const std::string& name) { return Fixtures() + name; }
    std::string card() const { return folder / "card"; }
    std::string program() const { return folder / "program"; }
    // Only the items are replaced; changes a test has made to the rest of the job stay in force
    // for this and later calls.
    SdOutputResult Write(const std::vector<ScenarioItem>& items) {
        job.items = items;
        return WriteSdCard(job);
    }
    ScriptRun Walk(const std::string& refs) {
        return RunWalker("--card '" + card() + "' --expect-refs '" + refs + "'");
    }

    BoardTempFolder folder;
    BoxTextRenderer renderer;
    SdOutputJob job;
    RecordingUi ui;
};

// A wait has no picture, so it adds neither a card file nor a reference for the walker to expect.
ScenarioItem WaitItem() {
    ScenarioItem it;
    it.type = ITEM_WAIT;
    return it;
}

TEST_F(SdOutput, EveryKindGoesOntoTheCardNumberedFrom24) {
    // In the last case "pic.kif" comes first and last, and both references carry number 24: seven
    // references, but six files, 24 to 29. The wait between them uses up no number.
    struct Case {
        const char* name;
        std::vector<ScenarioItem> items;
        int files;
        const char* refs;  // attribute, kind, number, option, option2 per picture item
    } cases[] = {
        {"no pictures", {WaitItem()}, 0, ""},
        {"two pictures and a text",
         {PictureItem(ITEM_IMAGE, F("bmp24.bmp"), 1, 4, 5), PictureItem(ITEM_IMAGE, F("pic.png")),
          TextItem("{\\rtf1 hello}")},
         3, "1,0,24,4,5;1,0,25,0,0;1,0,26,0,0"},
        {"every kind",
         {PictureItem(ITEM_IMAGE, F("pic.kif")), TextItem("{\\rtf1 over}", ITEM_TEXT, F("back.bmp")),
          TextItem("{\\rtf1 rich}", ITEM_RTF), CharLineItem("AB", "Sans", 9, 0xFFFFFF), WaitItem(),
          PictureItem(ITEM_ANIMATION, F("anim.gif"), 0, 2, 3), MovieItem(F("movie.kmv"), 3),
          PictureItem(ITEM_IMAGE, F("pic.kif"))},
         6, "1,0,24,0,0;1,0,25,0,0;1,0,26,0,0;1,0,27,0,0;0,1,28,2,3;0,2,29,3,0;1,0,24,0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of the case before would otherwise be counted below.
        fs::remove_all(card() + "/eRes");
        const SdOutputResult r = Write(c.items);
        ASSERT_EQ(r.code, SdOutputCode::Ok) << r.message;
        EXPECT_EQ(r.files, c.files);
        size_t onCard = 0;
        // This iterator throws if the folder does not exist, so the case without pictures also
        // requires that an empty eRes was made.
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(card() + "/eRes")) ++onCard;
        EXPECT_EQ(onCard, size_t(c.files));
        const ScriptRun walk = Walk(c.refs);
        EXPECT_EQ(walk.exitCode, 0) << walk.output;
        // Nothing is left beside the card's files.
        for (const auto& e : fs::directory_iterator(card()))
            EXPECT_TRUE(e.path().filename() == "eRes" || e.path().filename() == "orvix.kzp") << e.path();
    }
}

TEST_F(SdOutput, FailuresKeepTheCardsPackedScenario) {
    // A successful write supplies the bytes that must survive each failure below, and leaves
    // 24.knt as the one picture on the card.
    ASSERT_EQ(Write({PictureItem(ITEM_IMAGE, F("bmp24.bmp"))}).code, SdOutputCode::Ok);
    std::vector<uint8_t> good;
    ASSERT_TRUE(ReadWholeFile(card() + "/orvix.kzp", good));

    struct Case {
        const char* name;
        std::vector<ScenarioItem> items;
        // Applied to the fixture's job just before the write; an empty function leaves the job as
        // it is.
        std::function<void(SdOutputJob&)> change;
        SdOutputCode code;
    } cases[] = {
        {"missing picture", {PictureItem(ITEM_IMAGE, F("missing.bmp"))}, {}, SdOutputCode::Failed},
        {"missing built-in package", {BuiltinItem("missing.kep", 0, 0)}, {}, SdOutputCode::Failed},
        {"damaged movie", {MovieItem(F("bad_cut.kmv"))}, {}, SdOutputCode::Failed},
        {"movie damaged after some frames", {MovieItem(F("bad_late_frame.kmv"))}, {}, SdOutputCode::Failed},
        {"unknown item", {[] { ScenarioItem i; i.type = 0x7777; return i; }()}, {}, SdOutputCode::Failed},
        {"compressor fails", {PictureItem(ITEM_IMAGE, F("bmp24.bmp"))},
         [](SdOutputJob& j) { j.pack = [](const std::string&, std::span<const uint8_t>, std::string&) { return false; }; },
         SdOutputCode::Failed},
        {"container folder missing", {PictureItem(ITEM_IMAGE, F("bmp24.bmp"))},
         [this](SdOutputJob& j) { j.containerPath = program() + "/no/such/orvix.rs1"; },
         SdOutputCode::CannotCreateContainer},
        {"card folder blocked by a file", {PictureItem(ITEM_IMAGE, F("bmp24.bmp"))},
         [this, &good](SdOutputJob& j) {
             // A plain file named eRes takes the place where the folder has to go. The good
             // "orvix.kzp" is copied in as well, because the check after the write reads from
             // whichever card root the job names.
             fs::create_directory(folder / "blocked");
             WriteFileAtomic(folder / "blocked/eRes", std::string("x"));
             WriteFileAtomic(folder / "blocked/orvix.kzp", std::string(good.begin(), good.end()));
             j.cardRoot = folder / "blocked/";
         },
         SdOutputCode::CannotCreateFolder},
        {"cancel", {PictureItem(ITEM_IMAGE, F("bmp24.bmp")), PictureItem(ITEM_IMAGE, F("pic.png"))},
         [this](SdOutputJob& j) {
             // Progress has to be on for the recorder to count steps and cancel after the second
             // one.
             j.env.showProgress = true;
             ui.cancelAfterSteps = 2;
         },
         SdOutputCode::Cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same job; the copy is put back after the checks.
        SdOutputJob saved = job;
        ui.steps = 0;
        if (c.change) c.change(job);
        const SdOutputResult r = Write(c.items);
        EXPECT_EQ(r.code, c.code) << r.message;
        // What could not be made comes with the system's reason.
        if (c.code == SdOutputCode::CannotCreateFolder || c.code == SdOutputCode::CannotCreateContainer) {
            EXPECT_NE(r.message, "");
        }
        // The name is taken by a file, so the reason is that it already exists.
        if (c.code == SdOutputCode::CannotCreateFolder) {
            EXPECT_EQ(r.message, SystemErrorText(EEXIST));
        }
        // Here the message itself starts with the container's path, and the reason is the missing
        // parent folder.
        if (c.code == SdOutputCode::CannotCreateContainer) {
            EXPECT_EQ(r.message, job.containerPath + ": " + SystemErrorText(ENOENT));
        }
        std::vector<uint8_t> now;
        // This uses job.cardRoot as the case changed it, so it has to run before the saved job is
        // put back.
        ASSERT_TRUE(ReadWholeFile(fs::path(job.cardRoot) / "orvix.kzp", now));
        EXPECT_EQ(now, good);
        // A card file cut short by the failure is not left half-written.
        std::error_code ec;
        // With the error code a missing folder gives an empty loop instead of an exception. In the
        // cancelled case this also shows that no 25.knt remains from the second picture.
        for (const auto& e : fs::directory_iterator(card() + "/" + kSdFolderName, ec))
            EXPECT_EQ(e.path().filename(), "24.knt");
        job = saved;
        // The recorder is not part of the saved job, so its limit is lifted separately.
        ui.cancelAfterSteps = -1;
    }
    // The messages the frame shows, in the interface language (here the
    // built-in Korean).
    ui.messages.clear();
    // Five results give four boxes: a default result counts as success, and a cancelled one shows
    // nothing.
    ShowSdOutputResult(SdOutputResult{});
    ShowSdOutputResult({SdOutputCode::CannotCreateFolder, "E/eRes/", "x", 0, 0});
    ShowSdOutputResult({SdOutputCode::Failed, {}, "item 2: pictures/gone.bmp: cannot open the file", 0, 0});
    ShowSdOutputResult({SdOutputCode::Failed, {}, {}, 0, 0});
    ShowSdOutputResult({SdOutputCode::Cancelled, {}, {}, 0, 0});
    ASSERT_EQ(ui.messages.size(), 4u);
    EXPECT_EQ(ui.messages[0].text, "시나리오를 만들었습니다.");
    EXPECT_EQ(ui.messages[1].text, "E/eRes/을(를) 만들 수 없습니다\nx");
    // A failure names what failed and why, as the console does.
    EXPECT_EQ(ui.messages[2].text, "시나리오를 만들지 못했습니다.\nitem 2: pictures/gone.bmp: cannot open the file");
    EXPECT_EQ(ui.messages[2].icon, MsgIcon::Error);
    EXPECT_EQ(ui.messages[3].text, "시나리오를 만들지 못했습니다.");
}

// A card that cannot be written (mounted read-only): the box says what
// could not be made and the system's reason for it. Permissions do not stop
// root, so the card is a read-only file system of its own, mounted in a
// child's private mount namespace (its own user namespace when it is not
// root); where the system allows neither, the test says so and skips.
TEST_F(SdOutput, AReadOnlyCardIsRefusedWithTheSystemsReason) {
    // The child cannot report through the parent's test assertions, so it sends its text through
    // this pipe and its verdict as exit code: 0 for a box to compare, 1 for a wrong result, 2 for
    // a system that does not allow the mount.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        // _exit skips destructors and exit handlers, so the child's copy of the fixture does not
        // clean up the folders that the parent still uses.
        auto answer = [&](const std::string& text, int code) {
            (void)!::write(pipeEnds[1], text.data(), text.size());
            ::_exit(code);
        };
        // Read before unshare, because inside a new user namespace without a mapping these calls
        // no longer return the outer ids.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) answer("no mount namespace", 2);
            // The kernel takes an id map in a single write, so a short write counts as failure.
            auto put = [](const char* file, const std::string& text) {
                const int fd = ::open(file, O_WRONLY);
                const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
                if (fd >= 0) ::close(fd);
                return ok;
            };
            // An unprivileged process may write gid_map only after setgroups is denied. The result
            // is not checked here, since a refusal shows up in the gid_map write.
            put("/proc/self/setgroups", "deny");
            // For user 1000 the line is "0 1000 1": id 0 inside stands for id 1000 outside, for a
            // range of one id.
            if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                answer("no user namespace", 2);
        }
        // Making all mounts private first keeps the new one from spreading to the parent's
        // namespace. The empty read-only tmpfs then covers the card folder, so creating eRes in it
        // fails with EROFS.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("card", card().c_str(), "tmpfs", MS_RDONLY, nullptr) != 0)
            answer("no read-only mount", 2);
        const SdOutputResult r = Write({PictureItem(ITEM_IMAGE, F("bmp24.bmp"))});
        // A recorder of the child's own, so that it holds just the box for this result.
        RecordingUi boxes;
        ShowSdOutputResult(r);
        if (r.code != SdOutputCode::CannotCreateFolder || boxes.messages.size() != 1) answer("code " + r.message, 1);
        answer(boxes.messages[0].text, 0);
    }
    ::close(pipeEnds[1]);
    std::string said;
    char buffer[512];
    // The loop ends when read returns 0, which needs every write end closed; that is why the
    // parent closes its own first. An interrupted read is repeated.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        said.append(buffer, size_t(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, so the child can never be stuck on a full pipe
    // while the parent waits for it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Code 2 is looked at before the check for 0, so a system without these namespaces skips the
    // test with the child's reason.
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << said;
    ASSERT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_EQ(said, CouldNotCreateText(job.cardRoot + kSdFolderName + "/") + "\n" + SystemErrorText(EROFS));
}

} // namespace
