// The bundle store: record form, boot, trial, confirmation, rollback, pruning and refusals.
#include "shell/logic/bundle_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "core/crypto.h"

using namespace dovira;
namespace fs = std::filesystem;

namespace {

std::string b64(std::string_view bytes) { return base64_encode(bytes); }

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file with these bytes, creating it when missing; the tests use it to change
// files behind the store's back.
void put(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A full disk, for root too: no file may grow past a few bytes while it lives.
struct DiskFull {
  // The limits in force before, put back by the destructor.
  rlimit saved{};
  // Only the soft limit drops to 8 bytes while the hard one stays, so the destructor may raise it
  // again. SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending
  // the test process.
  DiskFull() {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    tiny.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
  }
  ~DiskFull() { ::setrlimit(RLIMIT_FSIZE, &saved); }
};

// Each test gets a fresh signing key pair, a folder named by process id and test name, and a store
// over it with built-in content 2.6.0 and the fixture's public key in base64.
class Bundles : public ::testing::Test {
 public:
  void SetUp() override {
    if (sodium_init() < 0) abort();
    crypto_sign_keypair(pk, sk);
    dir = fs::temp_directory_path() / ("dovira-bundles-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears a folder left by an earlier run with the same process id and test name. The store
    // does not create it until it writes, as the empty-store test shows.
    fs::remove_all(dir);
    store = std::make_unique<BundleStore>(dir, *SemVer::parse("2.6.0"), key());
  }
  void TearDown() override {
    ::chmod(dir.c_str(), 0755);
    fs::remove_all(dir);
  }
  std::string key() const { return b64(std::string_view(reinterpret_cast<const char*>(pk), sizeof pk)); }
  // A detached Ed25519 signature of msg with the fixture's secret key, in base64, the form install
  // takes beside the page.
  std::string sign(std::string_view msg) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), sk);
    return b64(std::string_view(reinterpret_cast<const char*>(sig), sizeof sig));
  }
  // A bundle page whose dovira-version meta tag states its inner version. body lets a test change
  // one byte, such as "ok" to "oK".
  static std::string page(const std::string& version, const std::string& body = "ok") {
    return "<!DOCTYPE html>\n<html><head><meta name=\"dovira-version\" content=\"" + version + "\"></head><body>" + body +
           "</body></html>";
  }
  void install(const std::string& v, const std::string& body = "ok") {
    std::string html = page(v, body);
    ASSERT_EQ(store->install(v, html, sign(html)), std::nullopt);
  }
  BundleState state() { return load_bundle_state(dir); }
  // Sorted names of the folder's entries. With the error_code, a missing folder yields an empty
  // list instead of throwing.
  std::vector<std::string> files() {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  fs::path dir;
  std::unique_ptr<BundleStore> store;
};

}  // namespace

TEST_F(Bundles, RecordFileFormAndStrictReading) {
  BundleState s;
  s.active = "2.7.0";
  s.active_sha256 = std::string(64, 'a');
  s.trial = true;
  s.attempts = 2;
  s.bad = {"2.5.0", "2.5.1"};
  // The record is written with a fixed key order, two-space indents and no final newline. An empty
  // state has nulls, false, 0 and [].
  EXPECT_EQ(bundle_state_text(s),
            "{\n  \"active\": \"2.7.0\",\n  \"active_sha256\": \"" + std::string(64, 'a') +
                "\",\n  \"previous\": null,\n  \"previous_sha256\": null,\n  \"trial\": true,\n  \"attempts\": 2,\n"
                "  \"bad\": [\n    \"2.5.0\",\n    \"2.5.1\"\n  ],\n  \"just_updated\": false\n}");
  EXPECT_EQ(bundle_state_text(BundleState{}),
            "{\n  \"active\": null,\n  \"active_sha256\": null,\n  \"previous\": null,\n  \"previous_sha256\": null,\n"
            "  \"trial\": false,\n  \"attempts\": 0,\n  \"bad\": [],\n  \"just_updated\": false\n}");
  fs::create_directories(dir);
  ASSERT_EQ(save_bundle_state(dir, s), std::nullopt);
  EXPECT_EQ(load_bundle_state(dir), s);

  // Reading accepts unknown keys, absent version texts, and an array of the eight fields in record
  // order. Seven items, a missing bad, a key twice, attempts below 0 or at 2^32, a number in bad,
  // text after the JSON, or broken JSON all read as the empty state.
  BundleState texts_missing;
  texts_missing.bad = {"x"};
  struct Case {
    const char* name;
    std::string text;
    BundleState expected;
  } cases[] = {
      {"texts may be missing", R"({"trial":false,"attempts":0,"bad":["x"],"just_updated":false,"zz":1})", texts_missing},
      {"array of eight", R"([null,null,null,null,false,0,["x"],false])", texts_missing},
      {"array of seven", R"([null,null,null,null,false,0,["x"]])", {}},
      {"bad missing", R"({"trial":false,"attempts":0,"just_updated":false})", {}},
      {"key twice", R"({"trial":false,"trial":true,"attempts":0,"bad":[],"just_updated":false})", {}},
      {"attempts negative", R"({"trial":false,"attempts":-1,"bad":[],"just_updated":false})", {}},
      {"attempts too big", R"({"trial":false,"attempts":4294967296,"bad":[],"just_updated":false})", {}},
      {"bad holds a number", R"({"trial":false,"attempts":0,"bad":[1],"just_updated":false})", {}},
      {"trailing text", R"({"trial":false,"attempts":0,"bad":["x"],"just_updated":false} x)", {}},
      {"not json", "{", {}},
  };
  for (const auto& c : cases) {
    put(dir / "state.json", c.text);
    EXPECT_EQ(load_bundle_state(dir), c.expected) << c.name;
    EXPECT_EQ(slurp(dir / "state.json"), c.text) << c.name << ": reading writes nothing";
  }
}

// With no bundle installed, boot answers nullopt (the built-in page) and there is nothing to
// confirm or roll back to. The folder is never created.
TEST_F(Bundles, EmptyStoreBootsBuiltInAndWritesNothing) {
  EXPECT_EQ(store->boot("main"), std::nullopt);
  EXPECT_FALSE(store->confirm("main"));
  EXPECT_EQ(store->content_version(), "2.6.0");
  EXPECT_FALSE(store->can_rollback());
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(store->rollback(), std::optional<std::string>("Sudah memakai versi bawaan aplikasi"));
}

TEST_F(Bundles, FullUpdateBootsOnTrialAndTheBootingWindowConfirms) {
  // Install writes the page, its signature and both records, and puts the version on trial with
  // just_updated set.
  install("2.7.0");
  BundleState s = state();
  EXPECT_EQ(s.active, "2.7.0");
  EXPECT_EQ(s.active_sha256, sha256_hex(page("2.7.0")));
  EXPECT_TRUE(s.trial);
  EXPECT_TRUE(s.just_updated);
  EXPECT_EQ(files(), (std::vector<std::string>{"2.7.0.html", "2.7.0.sig", "history.json", "state.json"}));
  EXPECT_EQ(store->content_version(), "2.7.0");
  EXPECT_TRUE(store->can_rollback());

  // The main window's first boot of the trial counts as attempt 1. Only that window's confirm ends
  // the trial, and confirming clears just_updated as well.
  EXPECT_EQ(store->boot("main"), page("2.7.0"));
  EXPECT_EQ(state().attempts, 1u);
  EXPECT_TRUE(store->confirm("main"));
  s = state();
  EXPECT_FALSE(s.trial);
  EXPECT_FALSE(s.just_updated);
  EXPECT_FALSE(store->confirm("main"));  // nothing left to confirm
  // Confirmed: every later boot serves it without counting.
  EXPECT_EQ(store->boot("w2"), page("2.7.0"));
  EXPECT_EQ(state(), s);
}

TEST_F(Bundles, UnconfirmedTrialIsRolledBackAtTheNextRunAndMarkedBad) {
  install("2.7.0");
  ASSERT_TRUE(store->boot("main"));
  EXPECT_TRUE(store->confirm("main"));
  install("2.8.0");
  ASSERT_EQ(store->boot("main"), page("2.8.0"));
  // A new run (the page never confirmed): the store rolls back to 2.7.0 and boots it.
  BundleStore next_run(dir, *SemVer::parse("2.6.0"), key());
  // The new store finds a trial booted once and never confirmed. It marks 2.8.0 bad, makes 2.7.0
  // active again with no previous left, and boots that.
  EXPECT_EQ(next_run.boot("main"), page("2.7.0"));
  BundleState s = state();
  EXPECT_EQ(s.active, "2.7.0");
  EXPECT_EQ(s.previous, std::nullopt);
  EXPECT_EQ(s.bad, (std::vector<std::string>{"2.8.0"}));
  EXPECT_FALSE(s.trial);
}

TEST_F(Bundles, OtherWindowsDuringATrialNeitherRollBackNorConfirm) {
  install("2.7.0");
  ASSERT_TRUE(store->boot("main"));
  EXPECT_TRUE(store->confirm("main"));
  install("2.8.0");
  ASSERT_EQ(store->boot("main"), page("2.8.0"));
  // A second document window and a sticky window while main's trial runs: they get 2.7.0.
  EXPECT_EQ(store->boot("w2"), page("2.7.0"));
  EXPECT_EQ(store->boot("sticky-n1"), page("2.7.0"));
  // A confirm from another window is refused. Once main confirms, w2 is given 2.8.0.
  EXPECT_FALSE(store->confirm("w2"));
  store->failed("w2");  // its page failing does not touch the trial
  EXPECT_EQ(state().active, "2.8.0");
  EXPECT_TRUE(state().trial);
  EXPECT_TRUE(state().bad.empty());
  EXPECT_TRUE(store->confirm("main"));
  EXPECT_EQ(store->boot("w2"), page("2.8.0"));
}

TEST_F(Bundles, StickyWindowsNeverBootATrialNorRollItBack) {
  install("2.7.0");
  ASSERT_TRUE(store->boot("main"));
  EXPECT_TRUE(store->confirm("main"));
  install("2.8.0");
  // Sticky windows reopened before the main window's page boots: the trial is left untouched.
  EXPECT_EQ(store->boot("sticky-a"), page("2.7.0"));
  EXPECT_EQ(store->boot("sticky-b"), page("2.7.0"));
  EXPECT_FALSE(store->confirm("sticky-a"));
  // Sticky boots are not counted as attempts.
  EXPECT_EQ(state().attempts, 0u);
  ASSERT_EQ(store->boot("main"), page("2.8.0"));
  // A new run whose sticky windows boot first: no rollback; the main window's boot judges.
  BundleStore next_run(dir, *SemVer::parse("2.6.0"), key());
  EXPECT_EQ(next_run.boot("sticky-a"), page("2.7.0"));
  EXPECT_EQ(state().active, "2.8.0");
  EXPECT_TRUE(state().trial);
  // Main booted 2.8.0 in the earlier run and never confirmed, so its first boot in this run rolls
  // back and marks 2.8.0 bad.
  EXPECT_EQ(next_run.boot("main"), page("2.7.0"));
  EXPECT_EQ(state().bad, (std::vector<std::string>{"2.8.0"}));
}

TEST_F(Bundles, APageLoadedBeforeTheInstallCannotConfirmIt) {
  EXPECT_EQ(store->boot("main"), std::nullopt);
  install("2.7.0");
  // Main booted the built-in page before 2.7.0 existed, so its confirm is refused, and trial and
  // just_updated stay set.
  EXPECT_FALSE(store->confirm("main"));
  EXPECT_TRUE(state().trial);
  EXPECT_TRUE(state().just_updated);
  // The reload boots it on trial, and then the page may confirm it.
  ASSERT_TRUE(store->boot("main"));
  EXPECT_TRUE(store->confirm("main"));
}

TEST_F(Bundles, AReloadOfTheTrialWindowBeforeConfirmingRollsBack) {
  install("2.7.0");
  ASSERT_TRUE(store->boot("main"));
  // A second boot of the same window during its unconfirmed trial counts as a failure. 2.7.0 is
  // marked bad, and with no previous the built-in page (nullopt) comes back.
  EXPECT_EQ(store->boot("main"), std::nullopt);
  EXPECT_EQ(state().bad, (std::vector<std::string>{"2.7.0"}));
  EXPECT_FALSE(store->can_rollback());
  EXPECT_FALSE(store->confirm("main"));  // clears just_updated
  EXPECT_FALSE(state().just_updated);
}

TEST_F(Bundles, FailedReportOnlyFromTheWindowThatBootedIt) {
  install("2.7.0");
  ASSERT_TRUE(store->boot("main"));
  // A failure report from a window that did not boot the trial changes nothing. Main's report
  // leaves no active version and marks 2.7.0 bad.
  store->failed("w9");
  EXPECT_EQ(state().active, "2.7.0");
  store->failed("main");
  EXPECT_EQ(state().active, std::nullopt);
  EXPECT_EQ(state().bad, (std::vector<std::string>{"2.7.0"}));
  EXPECT_EQ(store->boot("main"), std::nullopt);
  // The rolled-back file stays until the next install prunes.
  EXPECT_EQ(files(), (std::vector<std::string>{"2.7.0.html", "2.7.0.sig", "history.json", "state.json"}));
}

TEST_F(Bundles, RefusedBundlesAreMarkedBadAndDropped) {
  struct Case {
    const char* name;
    std::function<void(Bundles&)> spoil;
    bool marked_bad;
  } cases[] = {
      {"altered by one byte", [](Bundles& t) { put(bundle_path(t.dir, "2.7.0"), page("2.7.0", "oK")); }, true},
      {"upper-case recorded hash",
       [](Bundles& t) {
         BundleState s = t.state();
         std::transform(s.active_sha256->begin(), s.active_sha256->end(), s.active_sha256->begin(), ::toupper);
         save_bundle_state(t.dir, s);
       },
       true},
      {"no recorded hash",
       [](Bundles& t) {
         BundleState s = t.state();
         s.active_sha256.reset();
         save_bundle_state(t.dir, s);
       },
       true},
      {"signature missing", [](Bundles& t) { fs::remove(t.dir / "2.7.0.sig"); }, true},
      {"signature of other bytes", [](Bundles& t) { put(t.dir / "2.7.0.sig", t.sign("x")); }, true},
      {"file missing", [](Bundles& t) { fs::remove(bundle_path(t.dir, "2.7.0")); }, true},
      {"not newer than the built-in content",
       [](Bundles& t) {
         BundleState s = t.state();
         s.active = "2.6.0";
         save_bundle_state(t.dir, s);
       },
       false},
      {"recorded version names another folder",
       [](Bundles& t) {
         BundleState s = t.state();
         s.active = "../2.7.0";
         save_bundle_state(t.dir, s);
       },
       false},
  };
  // Each case starts over with 2.7.0 installed and confirmed, then spoils it. The next boot must
  // refuse it, clear active and prune its file. Damaged bytes, hash or signature mark the version
  // bad. A recorded version not newer than the built-in 2.6.0, or one naming a path outside the
  // folder, is dropped without being marked. The upper-case case shows the recorded hash is
  // matched letter for letter.
  for (const auto& c : cases) {
    fs::remove_all(dir);
    store = std::make_unique<BundleStore>(dir, *SemVer::parse("2.6.0"), key());
    install("2.7.0");
    ASSERT_TRUE(store->boot("main"));
    ASSERT_TRUE(store->confirm("main"));
    c.spoil(*this);
    EXPECT_EQ(store->boot("main"), std::nullopt) << c.name;
    BundleState s = state();
    EXPECT_EQ(s.active, std::nullopt) << c.name;
    EXPECT_EQ(!s.bad.empty(), c.marked_bad) << c.name;
    EXPECT_FALSE(fs::exists(bundle_path(dir, "2.7.0"))) << c.name << ": pruned";
  }
}

TEST_F(Bundles, ABundleWhoseInnerVersionDiffersIsRefusedAtBoot) {
  // A signed 2.7.0 page installed under the name 2.9.0.
  std::string html = page("2.7.0");
  // Install accepts it, since the signature covers these bytes. The boot then finds the page's
  // inner version differs from its name and marks 2.9.0 bad.
  ASSERT_EQ(store->install("2.9.0", html, sign(html)), std::nullopt);
  EXPECT_EQ(store->boot("main"), std::nullopt);
  EXPECT_EQ(state().bad, (std::vector<std::string>{"2.9.0"}));
}

TEST_F(Bundles, InstallKeepsThePreviousAndPrunesTheRest) {
  install("2.7.0");
  ASSERT_TRUE(store->boot("main"));
  ASSERT_TRUE(store->confirm("main"));
  install("2.8.0");
  // Names outside the store's pattern survive the next install's pruning: an upper-case extension,
  // a .tmp and a folder called old.html. 1.0.0.html and 2.7.0's files, neither active nor
  // previous, are removed.
  put(dir / "2.5.0.HTML", "x");
  put(dir / "2.5.0.tmp", "x");
  put(dir / "1.0.0.html", "x");
  fs::create_directories(dir / "old.html");
  install("2.9.0");
  BundleState s = state();
  EXPECT_EQ(s.active, "2.9.0");
  EXPECT_EQ(s.previous, "2.8.0");
  EXPECT_EQ(files(), (std::vector<std::string>{"2.5.0.HTML", "2.5.0.tmp", "2.8.0.html", "2.8.0.sig", "2.9.0.html",
                                               "2.9.0.sig", "history.json", "old.html", "state.json"}));
  // Installing the active version again keeps the previous one and restarts the trial.
  ASSERT_TRUE(store->boot("main"));
  // The boot just before made attempts 1, and reinstalling the active version sets it back to 0.
  install("2.9.0");
  s = state();
  EXPECT_EQ(s.previous, "2.8.0");
  EXPECT_TRUE(s.trial);
  EXPECT_EQ(s.attempts, 0u);
  // The user's rollback marks the version bad and goes back to the previous one.
  EXPECT_EQ(store->rollback(), std::nullopt);
  s = state();
  EXPECT_EQ(s.active, "2.8.0");
  EXPECT_EQ(s.bad, (std::vector<std::string>{"2.9.0"}));
  EXPECT_EQ(store->boot("main"), page("2.8.0"));
  // Installing a version marked bad removes it from the list.
  install("2.9.0");
  EXPECT_TRUE(state().bad.empty());
  // A version naming a path is refused with the page's text.
  EXPECT_EQ(store->install("../x", "a", "b"), std::optional<std::string>("Versi pembaruan tidak sah"));
}

TEST_F(Bundles, AFullDiskNeverBootsAFailedBundleAgainInTheSameRun) {
  install("2.7.0");
  ASSERT_TRUE(store->boot("main"));
  // From here on no file can grow past 8 bytes, so the failure cannot be recorded on disk. The
  // store still keeps 2.7.0 out for the rest of this run, boot after boot.
  DiskFull full;
  store->failed("main");
  EXPECT_EQ(state().active, "2.7.0") << "the record could not be saved";
  EXPECT_EQ(store->boot("main"), std::nullopt);
  EXPECT_EQ(store->boot("main"), std::nullopt);
}

TEST_F(Bundles, ATrialBootThatCannotBeCountedIsNotMade) {
  install("2.7.0");
  // The attempt cannot be recorded, so boot serves the built-in page rather than an uncounted
  // trial.
  DiskFull full;
  EXPECT_EQ(store->boot("main"), std::nullopt);
  EXPECT_EQ(state().attempts, 0u);
}

// A process killed at any moment of an install leaves a record that reads whole.
TEST_F(Bundles, KillDuringInstallLeavesTheStoreReadable) {
  // Installing 2.6.5+0 first means the record names a version before the child's first install
  // completes. Each round kills the child 20 to 55 ms in (20000 + round × 7000 µs). state.json
  // must then read as one of the two versions and print back to the exact text on disk.
  install("2.6.5+0");
  std::string html = page("2.7.0", std::string(1 << 20, 'x'));
  std::string sig = sign(html);
  for (int round = 0; round < 6; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child only ends by the SIGKILL below, so no test code after the fork runs in it.
    if (child == 0) {
      for (;;) {
        (void)store->install("2.7.0", html, sig);
        (void)store->install("2.6.5+0", html, sig);
      }
    }
    ::usleep(20000 + round * 7000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::string text = slurp(dir / "state.json");
    BundleState s = load_bundle_state(dir);
    EXPECT_TRUE(s.active == "2.7.0" || s.active == "2.6.5+0") << text;
    EXPECT_EQ(bundle_state_text(s), text);
  }
}

// After a rollback the store goes back to an older version, but nothing at or below the highest
// version ever installed may come in again: not an older signed bundle, not the one rolled back.
TEST_F(Bundles, NothingAtOrBelowTheHighestVersionEverInstalledIsInstalledAgain) {
  // After install, confirm and rollback to the built-in 2.6.0, the floor keeps 2.7.0 as highest
  // and lists it as failed.
  install("2.7.0");
  ASSERT_TRUE(store->boot("main"));
  ASSERT_TRUE(store->confirm("main"));
  ASSERT_EQ(store->rollback(), std::nullopt);
  EXPECT_EQ(store->content_version(), "2.6.0");
  UpdateFloor floor = store->update_floor();
  EXPECT_EQ(floor.version, "2.7.0");
  EXPECT_TRUE(floor.sound);
  EXPECT_EQ(floor.bad, (std::vector<std::string>{"2.7.0"}));
  struct Case {
    const char* version;
    std::optional<std::string> error;
  } cases[] = {
      {"2.6.5", kNotNewerText},
      {"2.7.0", kNotNewerText},
      {"2.7.0-rc.1", kNotNewerText},
      {"2.7.1", std::nullopt},
  };
  // With newer_only, 2.6.5, 2.7.0 itself and 2.7.0-rc.1 are refused as not newer, since a
  // pre-release ranks below its release. 2.7.1 installs and raises the floor.
  for (const auto& c : cases) {
    std::string html = page(c.version);
    EXPECT_EQ(store->install(c.version, html, sign(html), /*newer_only=*/true), c.error) << c.version;
  }
  EXPECT_EQ(state().active, "2.7.1");
  EXPECT_EQ(store->update_floor().version, "2.7.1");
}

// The highest version and the failed ones live in two records; damage to either one forgets
// nothing, and with both unreadable nothing is offered or installed.
TEST_F(Bundles, ADamagedRecordForgetsNeitherTheFailedVersionsNorTheHighest) {
  // Drops the last five bytes, which leaves text that no longer parses as JSON.
  auto cut = [](const fs::path& p) {
    std::string text = slurp(p);
    put(p, text.substr(0, text.size() - 5));
  };
  struct Case {
    const char* name;
    std::function<void(Bundles&)> spoil;
    bool sound;
  } cases[] = {
      {"state.json with its last bytes cut", [&](Bundles& t) { cut(t.dir / "state.json"); }, true},
      {"state.json not JSON", [](Bundles& t) { put(t.dir / "state.json", "\x01\x02"); }, true},
      {"state.json deleted", [](Bundles& t) { fs::remove(t.dir / "state.json"); }, true},
      {"history.json cut", [&](Bundles& t) { cut(t.dir / "history.json"); }, true},
      {"history.json deleted", [](Bundles& t) { fs::remove(t.dir / "history.json"); }, true},
      {"both cut",
       [&](Bundles& t) {
         cut(t.dir / "state.json");
         cut(t.dir / "history.json");
       },
       false},
  };
  // Each case installs 2.7.0, confirms it, installs 2.8.0, rolls back, then damages the records.
  // With either record readable, the floor is sound at 2.8.0 with 2.8.0 failed, so reinstalling it
  // is refused as not newer. With both cut, the floor is unsound and install answers the
  // damaged-record text.
  for (const auto& c : cases) {
    fs::remove_all(dir);
    store = std::make_unique<BundleStore>(dir, *SemVer::parse("2.6.0"), key());
    install("2.7.0");
    ASSERT_TRUE(store->boot("main"));
    ASSERT_TRUE(store->confirm("main"));
    install("2.8.0");
    ASSERT_EQ(store->rollback(), std::nullopt);  // back to 2.7.0; 2.8.0 failed
    c.spoil(*this);
    // A new run: nothing of the old one is in memory.
    BundleStore next_run(dir, *SemVer::parse("2.6.0"), key());
    UpdateFloor floor = next_run.update_floor();
    EXPECT_EQ(floor.sound, c.sound) << c.name;
    std::string html = page("2.8.0");
    if (!c.sound) {
      EXPECT_EQ(next_run.install("2.8.0", html, sign(html), true), std::optional<std::string>(kRecordDamagedText)) << c.name;
      continue;
    }
    EXPECT_EQ(floor.version, "2.8.0") << c.name;
    EXPECT_NE(std::find(floor.bad.begin(), floor.bad.end(), "2.8.0"), floor.bad.end()) << c.name;
    EXPECT_EQ(next_run.install("2.8.0", html, sign(html), true), std::optional<std::string>(kNotNewerText)) << c.name;
  }
}

TEST_F(Bundles, HistoryRecordFileForm) {
  // The history record uses the same layout as the state record. A rollback straight after an
  // install stores 2.7.0 both as highest and as bad.
  EXPECT_EQ(bundle_history_text(BundleHistory{}), "{\n  \"highest\": null,\n  \"bad\": []\n}");
  install("2.7.0");
  ASSERT_EQ(store->rollback(), std::nullopt);
  EXPECT_EQ(slurp(dir / "history.json"), "{\n  \"highest\": \"2.7.0\",\n  \"bad\": [\n    \"2.7.0\"\n  ]\n}");
}

namespace {
// A sticky page stamped with the version and marked by its sticky body class.
std::string sticky_of(const std::string& version) {
  return "<!DOCTYPE html>\n<html><head><meta name=\"dovira-version\" content=\"" + version +
         "\"></head><body class=\"sticky\">tempel</body></html>";
}
// Appends the sticky page to the bundle page as base64 inside an HTML comment, followed by a
// newline.
std::string carrying(const std::string& html, const std::string& sticky) {
  return html + "<!--dovira-sticky-page " + base64_encode(sticky) + "-->\n";
}
}  // namespace

TEST_F(Bundles, TheStickyPageABundleCarries) {
  std::string whole = page("2.7.0");
  struct Case {
    const char* name;
    std::string html;
    std::optional<std::string> expected;
  } cases[] = {
      {"carried at the end", carrying(whole, sticky_of("2.7.0")), sticky_of("2.7.0")},
      {"none carried", whole, std::nullopt},
      {"of another version", carrying(whole, sticky_of("2.6.0")), std::nullopt},
      {"not a page", carrying(whole, "<html>tempel</html>"), std::nullopt},
      {"not base64", whole + "<!--dovira-sticky-page ***-->", std::nullopt},
      {"not at the end", carrying(whole, sticky_of("2.7.0")) + "<p>x</p>", std::nullopt},
      {"not UTF-8", carrying(whole, sticky_of("2.7.0") + "\xff"), std::nullopt},
  };
  // A carried page counts only when it comes last, decodes from base64 to valid UTF-8, and is a
  // page of the bundle's own version. Every other case answers nullopt.
  for (const auto& c : cases) EXPECT_EQ(carried_sticky_page(c.html, "2.7.0"), c.expected) << c.name;
}

TEST_F(Bundles, StickyWindowsTakeTheirPageFromTheActiveBundle) {
  EXPECT_EQ(store->sticky_page("sticky-a"), std::nullopt) << "no bundle: the built-in sticky page";
  auto install_carrying = [&](const std::string& v, const std::optional<std::string>& sticky) {
    std::string html = sticky ? carrying(page(v), *sticky) : page(v);
    ASSERT_EQ(store->install(v, html, sign(html)), std::nullopt);
  };
  install_carrying("2.7.0", sticky_of("2.7.0"));
  ASSERT_TRUE(store->boot("main"));
  ASSERT_TRUE(store->confirm("main"));
  // Once the trial is confirmed, sticky windows get the page that 2.7.0 carries.
  EXPECT_EQ(store->sticky_page("sticky-a"), sticky_of("2.7.0"));
  // A new bundle on trial: sticky windows keep what came before until the trial is decided.
  install_carrying("2.8.0", sticky_of("2.8.0"));
  EXPECT_EQ(store->sticky_page("sticky-a"), sticky_of("2.7.0"));
  ASSERT_TRUE(store->boot("main"));
  ASSERT_TRUE(store->confirm("main"));
  EXPECT_EQ(store->sticky_page("sticky-a"), sticky_of("2.8.0"));
  // A bundle that carries no sticky page of its own: its whole page runs the sticky start-up.
  install_carrying("2.9.0", std::nullopt);
  ASSERT_TRUE(store->boot("main"));
  ASSERT_TRUE(store->confirm("main"));
  EXPECT_EQ(store->sticky_page("sticky-a"), page("2.9.0"));
  // Altered on disk: refused like at any boot, and the built-in sticky page comes back.
  put(bundle_path(dir, "2.9.0"), page("2.9.0", "oK"));
  EXPECT_EQ(store->sticky_page("sticky-a"), std::nullopt);
}
