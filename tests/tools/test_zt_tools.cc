// zenolib's command-line tools run as a user runs them: the built programs
// over this machine's Debian font trees, with the configuration file the
// project ships (ZENOTYPE_FILE) and the fresh HOME of the test, which holds
// the per-user cache.  Each run's exit status, standard output and standard
// error are checked apart.
#include "harness.hh"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zx::test::TempDir;

struct Result {
  int status;
  std::string out, err;
};

// Runs a tool with args, in this process's environment with ZENOTYPE_FILE
// naming the shipped configuration and then the changes in env ("NAME=value"
// sets, "NAME" alone unsets).  With a terminal, standard output is the
// slave side of a new pseudo-terminal and out what the master read.
Result RunTool(const char* tool, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
           bool terminal = false) {
  TempDir io;
  const std::string out = io / "out", err = io / "err";
  int master = -1;
  std::string slave;
  if (terminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    slave = ptsname(master);
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("ZENOTYPE_FILE", ZT_SHIPPED_CONFIG, 1);
    for (const std::string& e : env) {
      const size_t eq = e.find('=');
      if (eq == std::string::npos)
        unsetenv(e.c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
    }
    const int o = open(terminal ? slave.c_str() : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0) _exit(126);
    alarm(60);  // a tool that loops fails the test instead of hanging it
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv{const_cast<char*>(tool)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(tool, argv.data());
    _exit(127);
  }
  std::string terminal_out;
  if (terminal) {
    // Read until the child has exited and the terminal has nothing left.
    char buf[4096];
    for (;;) {
      int st;
      const bool exited = waitpid(pid, &st, WNOHANG) == pid;
      fcntl(master, F_SETFL, O_NONBLOCK);
      ssize_t n;
      while ((n = read(master, buf, sizeof buf)) > 0) terminal_out.append(buf, static_cast<size_t>(n));
      if (exited) {
        close(master);
        return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), terminal_out, zx::test::ReadFile(err)};
      }
      usleep(10000);
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), zx::test::ReadFile(out), zx::test::ReadFile(err)};
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A zt-match answer: `file: "family" "style"`.
struct Answer {
  std::string file, family, style;
};

Answer ParseAnswer(const std::string& line) {
  const size_t colon = line.find(": \"");
  const size_t mid = line.find("\" \"", colon == std::string::npos ? 0 : colon + 3);
  if (colon == std::string::npos || mid == std::string::npos || line.back() != '"') return {"unparsed: " + line, "", ""};
  return {line.substr(0, colon), line.substr(colon + 3, mid - colon - 3), line.substr(mid + 3, line.size() - mid - 4)};
}

}  // namespace

// Whatever else is installed, DejaVu comes first for the generic families;
// with fonts-dejavu-extra present the style may be another of the family's
// (the query tells faces apart only by bold and slant).
TEST(ZtTools, MatchAnswersTheGenericFamiliesWithDejaVu) {
  struct Case {
    const char* request;
    const char* file_prefix;
    const char* family;
    const char* style_part;
  };
  const Case cases[] = {
      {"Sans-12", "DejaVuSans", "DejaVu Sans", ""},
      {"Serif:bold", "DejaVuSerif", "DejaVu Serif", "Bold"},
      {"Mono", "DejaVuSansMono", "DejaVu Sans Mono", ""},
      {"Mono-10", "DejaVuSansMono", "DejaVu Sans Mono", ""},
      {":lang=cyrillic", "DejaVuSans", "DejaVu Sans", ""},
      {"No Such Family", "DejaVuSans", "DejaVu Sans", ""},
  };
  for (const Case& c : cases) {
    const Result r = RunTool(ZT_TOOL_MATCH, {c.request});
    EXPECT_EQ(r.status, 0) << c.request << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.request;
    const std::vector<std::string> lines = LinesOf(r.out);
    ASSERT_EQ(lines.size(), 1u) << c.request << ": " << r.out;
    const Answer a = ParseAnswer(lines[0]);
    EXPECT_EQ(a.file.rfind(c.file_prefix, 0), 0u) << c.request << ": " << lines[0];
    EXPECT_EQ(a.family, c.family) << c.request;
    EXPECT_NE(a.style.find(c.style_part), std::string::npos) << c.request << ": " << lines[0];
  }
}

TEST(ZtTools, MatchListsAndShowsWholePatterns) {
  const Result one = RunTool(ZT_TOOL_MATCH, {"Serif:bold"});
  const Result whole = RunTool(ZT_TOOL_MATCH, {"-v", "Serif:bold"});
  EXPECT_EQ(whole.status, 0) << whole.err;
  // The prepared pattern names the chosen file in full and holds the
  // defaults that the request path added.
  const std::string file = ParseAnswer(LinesOf(one.out).at(0)).file;
  EXPECT_NE(whole.out.find("\tfile: \"" + std::string(zx::test::kDejaVuDir) + "/" + file + "\""), std::string::npos)
      << whole.out;
  EXPECT_NE(whole.out.find("\tpixelsize: "), std::string::npos) << whole.out;

  const Result sorted = RunTool(ZT_TOOL_MATCH, {"-s", "Serif:bold"});
  const Result all = RunTool(ZT_TOOL_MATCH, {"-a", "Serif:bold"});
  EXPECT_EQ(sorted.status, 0) << sorted.err;
  EXPECT_EQ(all.status, 0) << all.err;
  const std::vector<std::string> s = LinesOf(sorted.out), a = LinesOf(all.out);
  ASSERT_GT(s.size(), 1u);
  // Both start with the match; trimming leaves out fonts that add nothing,
  // and the untrimmed list is every font with a charset.
  EXPECT_EQ(s[0], LinesOf(one.out)[0]);
  EXPECT_EQ(a[0], s[0]);
  EXPECT_LT(s.size(), a.size());
  for (const std::string& line : a) EXPECT_NE(ParseAnswer(line).family, "") << line;
}

TEST(ZtTools, ListShowsTheFamiliesOfAllThreeTrees) {
  const Result r = RunTool(ZT_TOOL_LIST, {":", "family"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = LinesOf(r.out);
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
  EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end()) << "a family twice";
  for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Fixed"})
    EXPECT_TRUE(Has(lines, family)) << family << " in\n" << r.out;
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("TeXGyre", 0) == 0 || l.rfind("TeX Gyre", 0) == 0; }))
      << r.out;

  // A pattern selects; the elements asked for are all a line shows, the
  // file first.
  const Result styles = RunTool(ZT_TOOL_LIST, {"DejaVu Serif", "style", "file"});
  EXPECT_EQ(styles.status, 0) << styles.err;
  const std::string serif = std::string(zx::test::kDejaVuDir) + "/DejaVuSerif.ttf: :style=Book";
  EXPECT_TRUE(Has(LinesOf(styles.out), serif)) << styles.out;
  for (const std::string& line : LinesOf(styles.out))
    EXPECT_EQ(line.rfind(std::string(zx::test::kDejaVuDir) + "/DejaVuSerif", 0), 0u) << line;
  // The default elements are family and style.
  const Result defaults = RunTool(ZT_TOOL_LIST, {"DejaVu Sans Mono:bold"});
  EXPECT_EQ(LinesOf(defaults.out),
            (std::vector<std::string>{"DejaVu Sans Mono:style=Bold", "DejaVu Sans Mono:style=Bold Oblique"}))
      << defaults.err;
}

// Without a configuration file (nothing installed, ZENOTYPE_FILE naming
// nothing), each tool follows the library's complaint with one line that
// says what to do; with one (every other test) it says nothing of the kind.
TEST(ZtTools, WithoutAConfigurationFileTheToolsSayWhatToDo) {
  TempDir home;
  const std::vector<std::string> env = {"ZENOTYPE_FILE=" + (home / "missing.conf"), "ZENOTYPE_PATH",
                                        "HOME=" + home.path()};
  const std::pair<const char*, std::string> tools[] = {
      {ZT_TOOL_LIST, "zt-list"}, {ZT_TOOL_MATCH, "zt-match"}, {ZT_TOOL_QUERY, "zt-query"}, {ZT_TOOL_CACHE, "zt-cache"}};
  for (const auto& [tool, name] : tools) {
    const Result r = RunTool(tool, {name == "zt-query" ? zx::test::kDejaVuSans : "Sans"}, env);
    const std::vector<std::string> lines = LinesOf(r.err);
    EXPECT_TRUE(Has(lines, "Zenotype error: Cannot load default config file")) << name << ": " << r.err;
    EXPECT_TRUE(Has(lines, name + ": no configuration file found: set ZENOTYPE_FILE to the zenolib/fonts.conf "
                               "shipped with the sources, or install the libraries"))
        << name << ": " << r.err;
  }
  const Result fine = RunTool(ZT_TOOL_MATCH, {"Sans"});
  EXPECT_EQ(fine.err.find("no configuration file"), std::string::npos) << fine.err;
}

TEST(ZtTools, QueryPrintsEveryFace) {
  const std::string collection = zx::test::FixtureDir() + "/fonts/zx-collection.ttc";
  const Result r = RunTool(ZT_TOOL_QUERY, {zx::test::kDejaVuSans, collection});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = LinesOf(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0].rfind("DejaVu Sans:style=Book:", 0), 0u) << lines[0];
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(lines[1 + i].rfind("ZX Collection:", 0), 0u) << lines[1 + i];
    EXPECT_NE(lines[1 + i].find(":index=" + std::to_string(i) + ":"), std::string::npos) << lines[1 + i];
  }
  // A file that is not a font is named, the others are still printed.
  TempDir dir;
  ASSERT_TRUE(zx::test::WriteFile(dir / "notes.txt", "not a font\n"));
  const Result bad = RunTool(ZT_TOOL_QUERY, {dir / "notes.txt", zx::test::kDejaVuSansMono});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "zt-query: " + (dir / "notes.txt") + ": not a font file, or unreadable\n");
  EXPECT_EQ(LinesOf(bad.out).size(), 1u) << bad.out;
}

// zt-cache over a small tree of its own: each directory's fonts.cache is
// written, a valid one is left alone unless forced, and the library then
// reads the fonts from those files.
TEST(ZtTools, CacheWritesEachDirectoryOnce) {
  TempDir tree;
  const std::string top = tree / "fonts", sub = top + "/sub";
  ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  const std::string fixtures = zx::test::FixtureDir() + "/fonts/";
  ASSERT_TRUE(zx::test::WriteFile(top + "/zx-mono.ttf", zx::test::ReadFile(fixtures + "zx-mono.ttf")));
  ASSERT_TRUE(zx::test::WriteFile(sub + "/zx-collection.ttc", zx::test::ReadFile(fixtures + "zx-collection.ttc")));

  Result r = RunTool(ZT_TOOL_CACHE, {top});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "zt-cache: 2 directories, 4 fonts: 2 written, 0 up to date, 0 not present, 0 failed\n");
  EXPECT_NE(zx::test::ReadFile(top + "/fonts.cache"), "");
  EXPECT_NE(zx::test::ReadFile(sub + "/fonts.cache"), "");
  r = RunTool(ZT_TOOL_CACHE, {"-v", top});
  EXPECT_EQ(r.out, top + ": up to date, 1 font\n" + sub + ": up to date, 3 fonts\n" +
                       "zt-cache: 2 directories, 4 fonts: 0 written, 2 up to date, 0 not present, 0 failed\n");
  r = RunTool(ZT_TOOL_CACHE, {"-f", top});
  EXPECT_EQ(r.out, "zt-cache: 2 directories, 4 fonts: 2 written, 0 up to date, 0 not present, 0 failed\n");

  // The configured directories are the default; the library finds the
  // fonts through the caches.
  ASSERT_TRUE(zx::test::WriteFile(tree / "fonts.conf", "<zenotype><dir>" + top + "</dir><cache>" +
                                                           (tree / "user.cache") + "</cache></zenotype>\n"));
  const std::vector<std::string> conf = {"ZENOTYPE_FILE=" + (tree / "fonts.conf")};
  r = RunTool(ZT_TOOL_CACHE, {}, conf);
  EXPECT_EQ(r.out, "zt-cache: 2 directories, 4 fonts: 0 written, 2 up to date, 0 not present, 0 failed\n");
  r = RunTool(ZT_TOOL_LIST, {":", "family"}, conf);
  EXPECT_EQ(LinesOf(r.out), (std::vector<std::string>{"ZX Collection", "ZX Mono"})) << r.err;
}

// Symbolic links that loop back (to the top, to themselves, between two
// directories) make endless new paths; each directory is done once.
TEST(ZtTools, CacheDoesEachDirectoryOnceThroughLinkLoops) {
  TempDir tree;
  const std::string top = tree / "fonts", a = top + "/a", b = top + "/b";
  for (const std::string& d : {top, a, b}) ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
  ASSERT_EQ(symlink("..", (a + "/up").c_str()), 0);
  ASSERT_EQ(symlink(".", (b + "/self").c_str()), 0);
  ASSERT_EQ(symlink("../a", (b + "/to-a").c_str()), 0);
  ASSERT_TRUE(zx::test::WriteFile(a + "/zx-mono.ttf",
                                  zx::test::ReadFile(zx::test::FixtureDir() + "/fonts/zx-mono.ttf")));
  const Result r = RunTool(ZT_TOOL_CACHE, {top});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" 1 font: 3 written, 0 up to date, 0 not present, 0 failed\n"), std::string::npos) << r.out;
}

// A directory that cannot be written, or is not there, is named; the
// others are still done and the exit status tells.
TEST(ZtTools, CacheReportsEveryDirectoryItCannotDo) {
  TempDir tree;
  const std::string good = tree / "good", bad = tree / "bad";
  ASSERT_EQ(mkdir(good.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(bad.c_str(), 0755), 0);
  // A directory where the cache file should be: not even root can put a
  // file in its place.
  ASSERT_EQ(mkdir((bad + "/fonts.cache").c_str(), 0755), 0);
  const Result r = RunTool(ZT_TOOL_CACHE, {"-f", bad, tree / "missing", good});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("zt-cache: " + bad + ": cannot write " + bad + "/fonts.cache\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zt-cache: " + (tree / "missing") + ": not a directory\n"), std::string::npos) << r.err;
  EXPECT_EQ(access((good + "/fonts.cache").c_str(), F_OK), 0);
  EXPECT_NE(r.out.find(" 2 failed\n"), std::string::npos) << r.out;
}

TEST(ZtTools, CacheShowsProgressOnlyOnATerminal) {
  TempDir tree;
  const std::string plain = RunTool(ZT_TOOL_CACHE, {tree.path()}).out;
  EXPECT_EQ(plain.find('\r'), std::string::npos) << plain;
  const Result tty = RunTool(ZT_TOOL_CACHE, {"-f", tree.path()}, {}, true);
  EXPECT_EQ(tty.status, 0) << tty.err;
  EXPECT_NE(tty.out.find("\r1/1 directory, 0 fonts"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("zt-cache: 1 directory, 0 fonts: 1 written"), std::string::npos) << tty.out;
}

TEST(ZtTools, HelpAndMistakes) {
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    const char* out_start;  // standard output starts with this
    const char* err_start;  // standard error starts with this
  };
  const Case cases[] = {
      {ZT_TOOL_LIST, {"--help"}, {}, 0, "usage: zt-list ", ""},
      {ZT_TOOL_MATCH, {"--help"}, {}, 0, "usage: zt-match ", ""},
      {ZT_TOOL_QUERY, {"--help"}, {}, 0, "usage: zt-query ", ""},
      {ZT_TOOL_CACHE, {"--help"}, {}, 0, "usage: zt-cache ", ""},
      {ZT_TOOL_MATCH, {}, {}, 2, "", "zt-match: no pattern given\n"},
      {ZT_TOOL_MATCH, {"Sans", "Serif"}, {}, 2, "", "zt-match: one pattern only\n"},
      {ZT_TOOL_MATCH, {"-x", "Sans"}, {}, 2, "", ""},
      {ZT_TOOL_LIST, {":", "nosuch"}, {}, 2, "", "zt-list: unknown element \"nosuch\"\n"},
      {ZT_TOOL_LIST, {"--long"}, {}, 2, "", "zt-list: unknown option --long\n"},
      {ZT_TOOL_QUERY, {}, {}, 2, "", "zt-query: no file given\n"},
      {ZT_TOOL_CACHE, {"-x"}, {}, 2, "", ""},
      // Without HOME there is no configuration at all.
      {ZT_TOOL_MATCH, {"Sans"}, {"HOME"}, 1, "", "zt-match: no font configuration could be made"},
      {ZT_TOOL_LIST, {}, {"HOME"}, 1, "", "zt-list: no font configuration could be made"},
      {ZT_TOOL_CACHE, {}, {"HOME"}, 1, "", "zt-cache: no font configuration could be made"},
  };
  for (const Case& c : cases) {
    const Result r = RunTool(c.tool, c.args, c.env);
    const std::string what = std::string(c.tool) + " " + (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
    EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << what << ": " << r.out;
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << what << ": " << r.err;
    if (c.status) {
      EXPECT_NE(r.err, "") << what << ": a failure says why";
    } else {
      EXPECT_EQ(r.err, "") << what;
    }
  }
}
