/*
 * Checks the helpers that carry files between the page and disk: decoding filename headers,
 * turning request bodies into bytes, cleaning names and extensions, comparing paths, validating
 * save targets, and choosing dialog texts and start folders. The WindowMaps tests show the main
 * flow: a path is granted to a window label, the page receives a UTF-8 text form of it, and that
 * text is later exchanged for the real path through take_grant, issued_path or bind_path. Tests
 * that touch disk make a per-process temp folder and remove it at the end.
 */
#include "shell/logic/file_bridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace dovira;
using nlohmann::json;

// A header is decoded only if every byte is printable ASCII or a tab; anything else, a NUL
// included, yields no value, while malformed escapes stay literal and "+" is not turned into a
// space.
TEST(FileBridge, HeaderDecoding) {
  struct Case {
    std::optional<std::string> raw;
    std::optional<std::string> decoded;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"Laporan%20Akhir.docx", "Laporan Akhir.docx"},
      {"a%2Fb%3Ac.txt", "a/b:c.txt"},
      {"%zz%4", "%zz%4"},
      {"%C3%A9", "\xC3\xA9"},
      {"%FF", "\xEF\xBF\xBD"},
      {"a+b", "a+b"},
      {"", ""},
      {"tab\there", "tab\there"},
      {"caf\xC3\xA9", std::nullopt},  // a byte above 126
      {"line\nbreak", std::nullopt},   // a control character
      {std::string("nul\0x", 5), std::nullopt},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> headers;
    if (c.raw) headers["x-filename"] = *c.raw;
    EXPECT_EQ(decode_header(headers, "x-filename"), c.decoded) << (c.raw ? *c.raw : "(missing)");
  }
}

// In raw mode the body is used as is and args are ignored. Otherwise args must be an array of
// integers 0 to 255, or an object whose decimal keys cover every index from 0, filled by index so
// {"1":7,"0":9} gives 9 then 7; bad entries give the invalid-data message, and any other JSON type
// gives the not-sent message.
TEST(FileBridge, RequestBytes) {
  struct Case {
    bool raw;
    std::string body;
    const char* args;
    bool ok;
    std::string out;
  } cases[] = {
      {true, std::string("\0\xff", 2), "{}", true, std::string("\0\xff", 2)},
      {false, "", "[]", true, ""},
      {false, "", "[1, 2, 255]", true, "\x01\x02\xff"},
      {false, "", "[1, 2, 256]", false, "Data berkas tidak valid"},
      {false, "", "[1.0]", false, "Data berkas tidak valid"},
      {false, "", "[1e2]", false, "Data berkas tidak valid"},
      {false, "", "[-1]", false, "Data berkas tidak valid"},
      {false, "", "[\"1\"]", false, "Data berkas tidak valid"},
      {false, "", R"({"1": 7, "0": 9})", true, "\x09\x07"},
      {false, "", R"({"2": 7})", false, "Data berkas tidak valid"},
      {false, "", R"({"+0": 5})", true, "\x05"},
      {false, "", R"({"-0": 5})", false, "Data berkas tidak valid"},
      {false, "", R"({"0x": 5})", false, "Data berkas tidak valid"},
      {false, "", R"({"": 5})", false, "Data berkas tidak valid"},
      {false, "", R"({"99999999999999999999999": 5})", false, "Data berkas tidak valid"},
      {false, "", R"({"0": 300})", false, "Data berkas tidak valid"},
      {false, "", R"({})", true, ""},
      {false, "", "\"text\"", false, "Data berkas tidak terkirim"},
      {false, "", "null", false, "Data berkas tidak terkirim"},
      {false, "", "7", false, "Data berkas tidak terkirim"},
      {false, "", "true", false, "Data berkas tidak terkirim"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(request_bytes(c.raw, c.body, json::parse(c.args), &out), c.ok) << c.args;
    EXPECT_EQ(out, c.out) << c.args;
  }
}

// clean_file_name removes only separator and wildcard characters and keeps spaces; name_extension
// takes the text after the last dot unless that dot starts or ends the name, and is_office_ext
// matches only lowercase docx, xlsx and pptx.
TEST(FileBridge, NamesAndExtensions) {
  EXPECT_EQ(clean_file_name("a/b:c.txt"), "abc.txt");
  EXPECT_EQ(clean_file_name("\\/:*?\"<>|"), "");
  EXPECT_EQ(clean_file_name(" keep  spaces .docx "), " keep  spaces .docx ");
  struct Case {
    const char* name;
    const char* ext;
  } cases[] = {{"Laporan Akhir.docx", "docx"}, {"a.b.C", "C"}, {"nodot", ""}, {".hidden", ""},
               {"", ""}, {"a.", ""}, {".a.b", "b"}};
  for (const auto& c : cases) EXPECT_EQ(name_extension(c.name), c.ext) << c.name;
  for (auto [ext, ok] : {std::pair{"docx", true}, {"xlsx", true}, {"pptx", true}, {"DOCX", false}, {"doc", false},
                         {"pdf", false}, {"", false}})
    EXPECT_EQ(is_office_ext(ext), ok) << ext;
}

// Comparison is lexical: repeated separators, inner "." parts and a trailing separator do not
// matter, but ".." is not resolved, case matters, a leading "./" still differs and a relative path
// never equals an absolute one.
TEST(FileBridge, PathComparison) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"/a/b.docx", "/a/b.docx", true},  {"/a/b.docx", "/a//b.docx", true}, {"/a/b.docx", "/a/./b.docx", true},
      {"/a/b", "/a/b/", true},           {"/a/b.docx", "/a/c/../b.docx", false}, {"/a/b.docx", "a/b.docx", false},
      {"./a", "a", false},               {"a/./b", "a/b", true},             {"/A/b.docx", "/a/b.docx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
  EXPECT_EQ(path_key("/a//./b/"), fs::path("/a/b"));
  EXPECT_EQ(path_name("/x/y/report.docx"), "report.docx");
  // path_name gives an empty name when the last part is the root or "..".
  EXPECT_EQ(path_name("/"), "");
  EXPECT_EQ(path_name("/x/.."), "");
  EXPECT_EQ(path_parent("/x/y/r.docx"), fs::path("/x/y"));
  EXPECT_EQ(path_parent("/r.docx"), fs::path("/"));
}

// A valid target is an absolute path whose final name has an office extension in any case and
// whose parent is an existing folder; a missing or non-folder parent gets its own message, every
// other failure the invalid-location message, and on success out equals the header path.
TEST(FileBridge, SaveToRules) {
  fs::path dir = fs::temp_directory_path() / ("dovira-fb-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "file") << "x";
  std::string d = dir.string();
  struct Case {
    std::optional<std::string> header;
    bool ok;
    const char* message;
  } cases[] = {
      {std::nullopt, false, "Lokasi berkas tidak ada"},
      {"", false, "Lokasi berkas tidak valid"},
      {"relative/a.docx", false, "Lokasi berkas tidak valid"},
      {d + "/.docx", false, "Lokasi berkas tidak valid"},
      {d + "/a.pdf", false, "Lokasi berkas tidak valid"},
      {d + "/a", false, "Lokasi berkas tidak valid"},
      {d + "/gone/a.docx", false, "Folder berkas sudah tidak ada. Gunakan Simpan sebagai."},
      {d + "/file/a.docx", false, "Folder berkas sudah tidak ada. Gunakan Simpan sebagai."},
      // A NUL would cut the path short of the extension that was checked.
      {d + "/notes.txt" + std::string(1, '\0') + ".docx", false, "Lokasi berkas tidak valid"},
      // The name checked must be the file written: no folder named like a document is made.
      {d + "/x.docx/", false, "Lokasi berkas tidak valid"},
      {d + "/x.docx/.", false, "Lokasi berkas tidak valid"},
      {d + "/x.docx/..", false, "Lokasi berkas tidak valid"},
      {d + "/A.DOCX", true, ""},
      {d + "/b.xlsx", true, ""},
      {d + "/c.Pptx", true, ""},
  };
  for (const auto& c : cases) {
    fs::path out;
    std::string message;
    EXPECT_EQ(check_save_to_path(c.header, &out, &message), c.ok) << (c.header ? *c.header : "(missing)");
    EXPECT_EQ(message, c.message);
    if (c.ok) {
      EXPECT_EQ(out, fs::path(*c.header));
    }
  }
  fs::remove_all(dir);
}

// A missing header or one that fails header decoding falls back to the default title; a decoded
// name holding a NUL fails with the invalid-name message, and other names pass through
// clean_file_name.
TEST(FileBridge, SuggestedName) {
  struct Case {
    std::optional<std::string> header;
    bool ok;
    std::string name;
  } cases[] = {
      {std::nullopt, true, "Tanpa judul"},
      {"", true, ""},
      {"a%2Fb%3Ac.txt", true, "abc.txt"},
      {"caf\xC3\xA9.txt", true, "Tanpa judul"},
      {"notes.txt%00.docx", false, "Nama berkas tidak valid"},
      {"%00", false, "Nama berkas tidak valid"},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> headers;
    if (c.header) headers["x-filename"] = *c.header;
    std::string name;
    EXPECT_EQ(suggested_file_name(headers, &name), c.ok) << (c.header ? *c.header : "(missing)");
    EXPECT_EQ(name, c.name);
  }
}

// An unrecognised kind, here "Sheet" in the wrong case, returns 13 extensions. Labels are cut at
// 120 characters counted in UTF-8 characters, so 130 two-byte characters keep 120, which is 240
// bytes.
TEST(FileBridge, OpenFilters) {
  EXPECT_EQ(open_filter_extensions("sheet"), (std::vector<std::string>{"xlsx", "xls", "xlsm", "ods", "csv"}));
  EXPECT_EQ(open_filter_extensions("doc"), (std::vector<std::string>{"docx", "doc", "html", "htm", "txt", "md"}));
  EXPECT_EQ(open_filter_extensions("deck"), (std::vector<std::string>{"pptx"}));
  EXPECT_EQ(open_filter_extensions("Sheet").size(), 13u);
  EXPECT_EQ(open_filter_extensions("all").back(), "json");
  EXPECT_EQ(open_filter_label(std::string(200, 'a')), std::string(120, 'a'));
  std::string e_acute = "\xC3\xA9";
  std::string long_label;
  for (int i = 0; i < 130; ++i) long_label += e_acute;
  EXPECT_EQ(open_filter_label(long_label).size(), 240u);
  EXPECT_EQ(open_filter_label("Dokumen"), "Dokumen");
}

// Only the exact codes id, en and ms select their own texts; the match is case sensitive.
TEST(FileBridge, DialogTextsFollowTheLanguage) {
  struct Case {
    std::string lang;
    bool save;
    std::string title, accept, cancel, not_local;
  } cases[] = {
      {"id", false, "Buka berkas", "_Buka", "_Batal", "Lokasi yang dipilih bukan berkas lokal"},
      {"id", true, "Simpan berkas", "_Simpan", "_Batal", "Lokasi yang dipilih bukan berkas lokal"},
      {"en", false, "Open file", "_Open", "_Cancel", "The chosen location is not a local file"},
      {"en", true, "Save file", "_Save", "_Cancel", "The chosen location is not a local file"},
      {"ms", false, "Buka fail", "_Buka", "_Batal", "Lokasi yang dipilih bukan fail tempatan"},
      {"ms", true, "Simpan fail", "_Simpan", "_Batal", "Lokasi yang dipilih bukan fail tempatan"},
      // Anything else is the page's first language.
      {"", true, "Simpan berkas", "_Simpan", "_Batal", "Lokasi yang dipilih bukan berkas lokal"},
      {"EN", false, "Buka berkas", "_Buka", "_Batal", "Lokasi yang dipilih bukan berkas lokal"},
  };
  for (const auto& c : cases) {
    FileDialogTexts t = file_dialog_texts(c.lang, c.save);
    EXPECT_EQ(t.title, c.title) << c.lang << c.save;
    EXPECT_EQ(t.accept, c.accept) << c.lang << c.save;
    EXPECT_EQ(t.cancel, c.cancel) << c.lang << c.save;
    EXPECT_EQ(t.not_local, c.not_local) << c.lang << c.save;
  }
}

// Adding the same grant twice stores two uses, so takes with equal spellings succeed twice and the
// third fails, and another label cannot use main's grant. take_pending empties the label's queue
// and turns each entry into a grant; file_pair gives the path text and its name, with invalid
// bytes replaced.
TEST(FileBridge, GrantsAreUsedOncePerWindow) {
  WindowMaps maps;
  add_grant(maps, "main", "/a/b.docx");
  add_grant(maps, "main", "/a/b.docx");
  EXPECT_FALSE(take_grant(maps, "w1", "/a/b.docx"));  // another window's grant
  EXPECT_EQ(take_grant(maps, "main", "/a//b.docx"), fs::path("/a/b.docx"));
  EXPECT_TRUE(take_grant(maps, "main", "/a/./b.docx"));
  EXPECT_FALSE(take_grant(maps, "main", "/a/b.docx"));
  // Pending files are taken once, in order, and each becomes a grant.
  maps.pending_files["w2"] = {"/d/1.docx", "/d/2.xlsx"};
  auto taken = take_pending(maps, "w2");
  EXPECT_EQ(taken, (std::vector<fs::path>{"/d/1.docx", "/d/2.xlsx"}));
  EXPECT_TRUE(take_pending(maps, "w2").empty());
  EXPECT_TRUE(take_grant(maps, "w2", "/d/2.xlsx").has_value());
  EXPECT_TRUE(take_grant(maps, "w2", "/d/1.docx").has_value());
  EXPECT_EQ(file_pair("/d/1.docx"), json::parse(R"(["/d/1.docx","1.docx"])"));
  EXPECT_EQ(file_pair("/d/\xff.docx"), json::parse("[\"/d/\xEF\xBF\xBD.docx\",\"\xEF\xBF\xBD.docx\"]"));
}

// Paths are keyed through path_key, so two spellings of one path share an entry and the later id
// replaces the earlier.
TEST(FileBridge, BindPathKeepsTheLastIdPerPath) {
  WindowMaps maps;
  bind_path(maps, "/a/b.docx", "one");
  bind_path(maps, "/a//b.docx", "two");
  ASSERT_EQ(maps.path_items.size(), 1u);
  EXPECT_EQ(maps.path_items.at("/a/b.docx"), "two");
}

// Any byte sequence a Linux file name can hold: the page gets the name with replacement characters,
// and that text reads, saves and binds the file on disk.
TEST(FileBridge, NamesThatAreNotUtf8ReachTheSameFile) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string raw;   // the path on disk
    std::string text;  // what the page gets
  } cases[] = {
      {"/d/\xff.docx", "/d/" + fffd + ".docx"},
      {"/d/a\xc3(b.docx", "/d/a" + fffd + "(b.docx"},
      {"/\xfe\xfe/x.xlsx", "/" + fffd + fffd + "/x.xlsx"},
      {"/d/caf\xe9 lama.docx", "/d/caf" + fffd + " lama.docx"},
      {"/d/\xed\xa0\x80.pptx", "/d/" + fffd + fffd + fffd + ".pptx"},  // an encoded surrogate
      {"/d/biasa.docx", "/d/biasa.docx"},
  };
  // For each name the page text leads back to the raw bytes: take_grant returns the raw path once
  // to the owning label, issued_path still translates after that, and bind_path stores under the
  // raw path's key.
  for (const auto& c : cases) {
    WindowMaps maps;
    json pair = grant_file(maps, "main", c.raw);
    EXPECT_EQ(pair[0], c.text) << c.raw;
    std::string page_path = pair[0].get<std::string>();
    EXPECT_FALSE(take_grant(maps, "w1", page_path)) << c.raw;
    EXPECT_EQ(take_grant(maps, "main", page_path), fs::path(c.raw)) << c.raw;
    EXPECT_FALSE(take_grant(maps, "main", page_path)) << "used once: " << c.raw;
    EXPECT_EQ(issued_path(maps, page_path), fs::path(c.raw)) << c.raw;
    bind_path(maps, page_path, "item");
    EXPECT_EQ(maps.path_items.count(path_key(c.raw)), 1u) << c.raw;
    // Queued files at start-up alike.
    WindowMaps queued;
    queued.pending_files["w2"] = {c.raw};
    ASSERT_EQ(take_pending(queued, "w2").size(), 1u);
    EXPECT_EQ(take_grant(queued, "w2", c.text), fs::path(c.raw)) << c.raw;
    EXPECT_EQ(issued_path(queued, c.text), fs::path(c.raw)) << c.raw;
  }
  // Unrelated texts stay what they are.
  WindowMaps maps;
  grant_file(maps, "main", "/d/\xff.docx");
  EXPECT_EQ(issued_path(maps, "/d/lain.docx"), fs::path("/d/lain.docx"));
}

// The documents folder is used when it is an absolute path to an existing directory; otherwise the
// home folder is used if it exists, and when neither qualifies there is no value.
TEST(FileBridge, FirstDialogFolderIsDocumentsElseHome) {
  fs::path tmp = fs::temp_directory_path() / ("dovira-dlg-" + std::to_string(::getpid()));
  fs::create_directories(tmp / "Dokumen");
  fs::create_directories(tmp / "home");
  std::ofstream(tmp / "berkas") << "x";
  const std::string docs = (tmp / "Dokumen").string(), home = (tmp / "home").string(), file = (tmp / "berkas").string(),
                    gone = (tmp / "hilang").string();
  struct Case {
    const char* documents;
    const char* home;
    std::optional<fs::path> expected;
  } cases[] = {
      {docs.c_str(), home.c_str(), fs::path(docs)},
      {nullptr, home.c_str(), fs::path(home)},  // no documents folder configured
      {gone.c_str(), home.c_str(), fs::path(home)},
      {file.c_str(), home.c_str(), fs::path(home)},
      {"", home.c_str(), fs::path(home)},
      {"Dokumen", home.c_str(), fs::path(home)},  // a relative path would name the start folder
      {nullptr, nullptr, std::nullopt},
      {gone.c_str(), gone.c_str(), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(first_dialog_folder(c.documents, c.home), c.expected) << (c.documents ? c.documents : "null");
  fs::remove_all(tmp);
}
