// Checks of downloaded updates: hashes, Ed25519 and minisign signatures, the strict manifest readers,
// version rules and the rollout.
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/crypto.h"
#include "core/manifest.h"
#include "core/semver.h"
#include "core/strict_json.h"

using namespace dovira;
namespace fs = std::filesystem;

namespace {

std::string b64(std::string_view bytes) { return base64_encode(bytes); }

// Makes a fresh random libsodium key pair for each instance, so every run signs with new keys; a
// failing sodium_init aborts because the calls below need the library set up.
struct Ed25519 {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  Ed25519() {
    if (sodium_init() < 0) abort();
    crypto_sign_keypair(pk, sk);
  }
  // The public key as base64, the form verify_signature takes.
  std::string key() const { return b64(std::string_view(reinterpret_cast<const char*>(pk), sizeof pk)); }
  // Detached signature of 64 bytes, R in the first 32 and the scalar S in the last 32, which is
  // why the loop below edits bytes 32 to 63.
  std::string raw_sign(std::string_view msg) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), sk);
    return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
  }
  std::string sign(std::string_view msg) const { return b64(raw_sign(msg)); }
};

// Reads the whole file as raw bytes into one string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Digests must come out as 64 lower-case hex characters.
TEST(UpdateCrypto, Sha256IsLowerCaseHex) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(UpdateCrypto, Ed25519SignatureCases) {
  Ed25519 signer, other;
  const std::string msg = "<!DOCTYPE html><p>bundle</p>";
  std::string sig = signer.sign(msg);
  std::string raw = signer.raw_sign(msg);
  // S + group order L: the same point equation, but not canonical.
  std::string high_s = raw;
  static const unsigned char L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                      0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                      0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  // Adds the table to S byte by byte in little-endian order, passing the carry into the next byte;
  // a carry out of the top byte is not kept.
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    unsigned v = static_cast<unsigned char>(high_s[32 + i]) + L[i] + carry;
    high_s[32 + i] = static_cast<char>(v & 0xff);
    carry = v >> 8;
  }
  // Whitespace around key and signature is trimmed; everything else here must fail: a 63-byte
  // signature, a 31-byte key, an empty key, 32 bytes of 0xff that decode to no point, and an S
  // that is not canonical.
  struct Case {
    const char* name;
    std::string key, message, sig;
    bool ok;
  } cases[] = {
      {"valid", signer.key(), msg, sig, true},
      {"white space around key and signature", "  " + signer.key() + "\n", msg, "\n" + sig + " ", true},
      {"wrong key", other.key(), msg, sig, false},
      {"message changed by one byte", signer.key(), msg + " ", sig, false},
      {"signature not base64", signer.key(), msg, "***", false},
      {"signature of 63 bytes", signer.key(), msg, b64(raw.substr(0, 63)), false},
      {"key of 31 bytes", b64(std::string(31, 'k')), msg, sig, false},
      {"empty key", "", msg, sig, false},
      {"key that is no curve point", b64(std::string(32, '\xff')), msg, sig, false},
      {"S not below the group order", signer.key(), msg, b64(high_s), false},
  };
  for (const auto& c : cases) EXPECT_EQ(verify_signature(c.key, c.message, c.sig), c.ok) << c.name;
}

// Repeats are refused only within one object, while the same key in sibling objects is fine; a
// byte order mark and any trailing text are refused, and 128 nested arrays pass while 129 fail.
TEST(UpdateJson, StrictReaderRefusesDuplicatesDepthAndTrailingText) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {R"({"a":1,"b":{"a":2}})", true},
      {R"({"a":1,"a":2})", false},
      {R"({"x":{"a":1,"a":1}})", false},
      {R"([{"a":1},{"a":2}])", true},
      {" {} \n", true},
      {"{} x", false},
      {"\xEF\xBB\xBF{}", false},
      {std::string(129, '[') + std::string(129, ']'), false},
      {std::string(128, '[') + std::string(128, ']'), true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_strict_json(c.text).has_value(), c.ok) << c.text.substr(0, 40);
}

// Build metadata only breaks ties between otherwise equal versions: +1 beats none and +10 beats +9
// as numbers, but a pre-release stays older than its release whatever its build, and a patch bump
// beats any build.
TEST(UpdateVersions, BuildMetadataIsTheLastTieBreak) {
  auto v = [](const char* t) { return *SemVer::parse(t); };
  EXPECT_TRUE(v("2.6.0+1").newer_than(v("2.6.0")));
  EXPECT_FALSE(v("2.6.0").newer_than(v("2.6.0+1")));
  EXPECT_TRUE(v("2.6.0+2").newer_than(v("2.6.0+1")));
  EXPECT_TRUE(v("2.6.0+10").newer_than(v("2.6.0+9")));
  EXPECT_FALSE(v("2.6.0+1").newer_than(v("2.6.0+1")));
  EXPECT_TRUE(v("2.6.1").newer_than(v("2.6.0+99")));
  EXPECT_FALSE(v("2.6.0-rc.1+5").newer_than(v("2.6.0")));
  EXPECT_TRUE(v("1.1.0-beta.1").newer_than(v("1.0.0")));
  EXPECT_FALSE(v("1.1.0-beta.2").newer_than(v("1.1.0")));
}

// Refused in these rows: leading or trailing space, a newline, a slash or .. anywhere, an empty
// dot part, fewer than three parts, a percent sign and non-ASCII bytes; a 66-character pre-release
// text is refused for its length.
TEST(UpdateVersions, SafeVersionTexts) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"2.7.0", true},         {"2.7.0-beta.1+b5", true}, {"2.6.0+1", true},    {" 2.7.0", false},
      {"2.7.0 ", false},       {"2.7.0/../x", false},     {"../2.7.0", false},  {"2.7.0+a..b", false},
      {"2..7.0", false},       {"2.7", false},            {"", false},          {"2.7.0\n", false},
      {"2.7.0+x%2f", false},   {"2.7.0-\xC3\xA9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_safe_version_text(c.text), c.ok) << "[" << c.text << "]";
  EXPECT_FALSE(is_safe_version_text("1.0.0-" + std::string(60, 'a')));
}

// The object form needs version, url, sha256 and sig; optional fields must have their exact types
// (size a non-negative integer, rollout 0..255, notes a string, critical a bool, min_shell a
// string or null), unknown keys are ignored and a repeated key is refused. The array form is
// positional as version, url, sha256, sig, size, min_shell, notes, critical, rollout, with 4 to 9
// entries.
TEST(UpdateManifest, ContentManifestDecoding) {
  const std::string base = R"("version":"2.7.0","url":"https://x/b.html","sha256":"AB","sig":"c2ln")";
  struct Case {
    std::string body;
    bool ok;
  } cases[] = {
      {"{" + base + "}", true},
      {"{" + base + R"(,"size":5,"min_shell":null,"notes":"n","critical":true,"rollout":255,"extra":[1]})", true},
      {"{" + base + R"(,"version":"2.8.0"})", false},
      {R"({"version":"2.7.0","url":"u","sha256":"h"})", false},
      {"{" + base + R"(,"size":-1})", false},
      {"{" + base + R"(,"size":1.5})", false},
      {"{" + base + R"(,"rollout":256})", false},
      {"{" + base + R"(,"notes":null})", false},
      {"{" + base + R"(,"critical":"yes"})", false},
      {"{" + base + R"(,"min_shell":3})", false},
      {R"({"version":"2.7.0/../../x","url":"u","sha256":"h","sig":"s"})", false},
      {R"({"version":"..","url":"u","sha256":"h","sig":"s"})", false},
      {R"({"version":" 2.7.0","url":"u","sha256":"h","sig":"s"})", false},
      {R"(["2.7.0","u","h","s"])", true},
      {R"(["2.7.0","u","h","s",7,"1.0.0","n",false,50])", true},
      {R"(["2.7.0","u","h"])", false},
      {R"(["2.7.0","u","h","s",7,"1.0.0","n",false,50,1])", false},
      {"{" + base + "} {}", false},
      {"\"2.7.0\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_content_manifest(c.body).has_value(), c.ok) << c.body;
  // Fields a short array leaves out take their defaults: rollout 100, empty notes, not critical.
  auto m = parse_content_manifest(R"(["2.7.0","u","h","s",7])");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size, 7u);
  EXPECT_EQ(m->rollout, 100);
  EXPECT_EQ(m->notes, "");
  EXPECT_FALSE(m->critical);
}

// For abc|2.7.0 the digits d7c736df are 3620157151, and 3620157151 mod 100 is 51; the version text
// goes in untrimmed, so " 2.7.0" lands in another bucket.
TEST(UpdateManifest, RolloutBucket) {
  // Buckets worked out apart from the code: the first 8 hex digits of SHA-256("{device}|{version}")
  // modulo 100.
  struct Case {
    const char* name;
    const char* device;
    const char* version;
    unsigned bucket;
  } cases[] = {
      {"abc|2.7.0 (d7c736df)", "abc", "2.7.0", 51},
      {"empty identifier (bf20bd5a)", "", "2.7.0", 82},
      {"another version, another bucket (997e6c93)", "abc", "2.7.1", 79},
      {"another device, another bucket (ba8ad343)", "abd", "2.7.0", 27},
      {"version text as received, untrimmed (b8ba1913)", "abc", " 2.7.0", 59},
      {"pre-release version (2950c62b)", "7f3c9a", "3.0.0-beta.1", 67},
  };
  for (const auto& c : cases) EXPECT_EQ(rollout_bucket(c.device, c.version), c.bucket) << c.name;
}

// content_offer gets shell 1.0.0 and device abc. An offer needs a version strictly newer than the
// one in use, absent from the bad list even when critical, and a min_shell not above the shell or
// not parseable at all; then critical skips the rollout, otherwise the bucket must be below
// rollout, so 51 passes 52 but not 51.
TEST(UpdateManifest, ContentOfferEligibility) {
  auto manifest = [](const char* version, int rollout, bool critical, const char* min_shell) {
    ContentManifest m;
    m.version = version;
    m.rollout = static_cast<uint8_t>(rollout);
    m.critical = critical;
    if (min_shell) m.min_shell = min_shell;
    return m;
  };
  // Bucket of ("abc", "2.7.0") is 51.
  struct Case {
    const char* name;
    ContentManifest m;
    const char* in_use;
    std::vector<std::string> bad;
    bool offered;
  } cases[] = {
      {"newer", manifest("2.7.0", 100, false, nullptr), "2.6.0", {}, true},
      {"equal", manifest("2.6.0", 100, false, nullptr), "2.6.0", {}, false},
      {"older (a replayed manifest)", manifest("2.5.0", 100, true, nullptr), "2.6.0", {}, false},
      {"build metadata is newer", manifest("2.6.0+1", 100, false, nullptr), "2.6.0", {}, true},
      {"marked bad, even critical", manifest("2.7.0", 100, true, nullptr), "2.6.0", {"2.7.0"}, false},
      {"min_shell equal", manifest("2.7.0", 100, false, "1.0.0"), "2.6.0", {}, true},
      {"min_shell higher", manifest("2.7.0", 100, false, "1.1.0"), "2.6.0", {}, false},
      {"min_shell not a version", manifest("2.7.0", 100, false, "soon"), "2.6.0", {}, true},
      {"rollout 0", manifest("2.7.0", 0, false, nullptr), "2.6.0", {}, false},
      {"rollout 0 critical", manifest("2.7.0", 0, true, nullptr), "2.6.0", {}, true},
      {"bucket 51 < 52", manifest("2.7.0", 52, false, nullptr), "2.6.0", {}, true},
      {"bucket 51 not < 51", manifest("2.7.0", 51, false, nullptr), "2.6.0", {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(content_offer(c.m, c.in_use, "1.0.0", c.bad, "abc").has_value(), c.offered) << c.name;
}

// parse_shell_manifest picks the entry for the given platform and fails when that platform is
// missing, a key repeats or the version text is refused; shell_update_newer then compares with the
// running version, an equal one not counting as newer.
TEST(UpdateManifest, ShellManifestDecoding) {
  const std::string entry = R"({"url":"https://x/dovira","signature":"c2ln"})";
  auto body = [&](const std::string& extra, const std::string& platform = "linux-x86_64") {
    return R"({"version":"1.1.0","notes":"n","pub_date":"2026-01-01T00:00:00Z",)" + extra + R"("platforms":{")" +
           platform + R"(":)" + entry + "}}";
  };
  auto m = parse_shell_manifest(body(R"("critical":true,)"), "linux-x86_64");
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->critical);
  EXPECT_EQ(m->url, "https://x/dovira");
  EXPECT_FALSE(parse_shell_manifest(body(""), "linux-aarch64"));
  EXPECT_FALSE(parse_shell_manifest(body(R"("version":"1.2.0",)"), "linux-x86_64"));
  EXPECT_FALSE(parse_shell_manifest(R"({"version":"../1.1.0","platforms":{"linux-x86_64":)" + entry + "}}", "linux-x86_64"));
  auto running = *SemVer::parse("1.0.0");
  EXPECT_TRUE(shell_update_newer(*m, running));
  m->version = "1.0.0";
  EXPECT_FALSE(shell_update_newer(*m, running));
}

// A key and a signature made by Debian's minisign: prehashed and legacy forms, the key id and the
// trusted comment all checked.
TEST(UpdateMinisign, SignaturesFromTheMinisignTool) {
  // Skipped rather than failed when the minisign command is not on the path, since the keys and
  // signatures are made by that tool.
  if (std::system("command -v minisign >/dev/null 2>&1") != 0) GTEST_SKIP() << "minisign is not installed";
  // The process id keeps parallel runs apart, and remove_all clears whatever an earlier run with
  // the same id left.
  fs::path dir = fs::temp_directory_path() / ("dovira-minisign-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Runs each command inside dir with its output silenced and returns the shell's status, 0
  // meaning success.
  auto run = [&](const std::string& cmd) { return std::system(("cd " + dir.string() + " && " + cmd + " >/dev/null 2>&1").c_str()); };
  // -W makes keys without a password so no prompt blocks the run, and -f overwrites existing
  // files.
  ASSERT_EQ(run("minisign -G -W -f -p key.pub -s key.sec"), 0);
  ASSERT_EQ(run("minisign -G -W -f -p other.pub -s other.sec"), 0);
  std::ofstream(dir / "pkg") << "new executable bytes";
  ASSERT_EQ(run("minisign -S -s key.sec -m pkg -t 'version:1.1.0' -x pkg.minisig"), 0);
  // -l writes the legacy form of the signature over the same file and trusted comment.
  ASSERT_EQ(run("minisign -S -l -s key.sec -m pkg -t 'version:1.1.0' -x pkg.legacy"), 0);
  std::string pub = slurp(dir / "key.pub"), other_pub = slurp(dir / "other.pub"), pkg = slurp(dir / "pkg");
  std::string sig = slurp(dir / "pkg.minisig"), legacy = slurp(dir / "pkg.legacy");
  // The signature file spans several lines, so its base64 form below is a truly different input.
  ASSERT_NE(sig.find("\n"), std::string::npos);

  auto key = parse_minisign_key(pub);
  ASSERT_TRUE(key);
  EXPECT_TRUE(parse_minisign_key(b64(pub)));  // the configured form: base64 of the key file
  EXPECT_FALSE(parse_minisign_key(""));
  EXPECT_FALSE(parse_minisign_key("not a key"));
  auto other = parse_minisign_key(other_pub);
  ASSERT_TRUE(other);

  std::string error;
  // On success verify_minisign returns the trusted comment so the caller can check the labelled
  // version; the base64 of the whole signature file is accepted too.
  EXPECT_EQ(verify_minisign(*key, pkg, sig, &error), std::optional<std::string>("version:1.1.0")) << error;
  EXPECT_EQ(verify_minisign(*key, pkg, b64(sig), &error), std::optional<std::string>("version:1.1.0")) << error;
  EXPECT_TRUE(verify_minisign(*key, pkg, legacy, &error)) << error;
  EXPECT_FALSE(verify_minisign(*other, pkg, sig, &error));
  EXPECT_FALSE(verify_minisign(*key, pkg + "x", sig, &error));
  // A trusted comment changed after signing (a relabelled package) fails the global signature.
  std::string relabelled = sig;
  // 13 is the length of version:1.1.0, so the replacement keeps the file's size and layout.
  relabelled.replace(relabelled.find("version:1.1.0"), 13, "version:9.9.9");
  EXPECT_FALSE(verify_minisign(*key, pkg, relabelled, &error));
  EXPECT_FALSE(verify_minisign(*key, pkg, "", &error));
  // Well-formed lines whose payloads are only a few bytes long must be refused as well.
  EXPECT_FALSE(verify_minisign(*key, pkg, "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n", &error));
  fs::remove_all(dir);
}
