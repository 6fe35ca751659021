/*
 * Checks how the desktop's web browser and a file's associated program are found, and how an
 * address is handed to the browser. Each test first builds its own small desktop from programs,
 * desktop entries, association lists and environment variables, then runs the lookup against it,
 * so the setup has to come before the call under test. The global DefaultBrowser links the two
 * halves: InitializeOpenBrowser3 stores the lookup's result there and OpenURL starts the program
 * it names. Some tests assign it directly to leave the lookup out.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/openbrowser3.h"
#include "platform/SysUtils.h"
#include "tests/frontend/BrowserFixture.h"
#include "tests/support/ExpectThrow.h"

namespace {

// Initialising a constant at namespace scope makes the call run during static initialisation,
// before gtest starts the first test.
const bool kEnvironment = UseWidgetsTestEnvironment();

// Compared with the text of the raised exception, so it has to keep the same spelling as the
// message there.
constexpr const char* kNoBrowser = "Das angegebene Browserprogramm exitiert nicht!";

struct LookupCase {
  // Becomes the last part of the gtest name, so it has to be unique in its suite and made of
  // letters and digits, without blanks or hyphens.
  const char* Name;
  // Sets up the desktop and returns the program the lookup must find ("" for none).
  std::function<std::string(TBrowserFixture&)> Desktop;
};

// gtest constructs a new fixture object for each LookupCase, and the case's Desktop function
// receives that object to build on.
class BrowserLookupTest : public TBrowserFixture,
                          public ::testing::WithParamInterface<LookupCase> {};

TEST_P(BrowserLookupTest, FindsTheDesktopsWebBrowser) {
  // Has to run before the lookups below, which read the files and variables it sets up.
  const std::string expected = GetParam().Desktop(*this);
  // An empty file name asks for the web browser itself.
  EXPECT_EQ(GetAssociatedExe(""), expected);
  // No case creates missing.htm, so a page that does not exist must still lead to the same
  // browser.
  EXPECT_EQ(GetAssociatedExe(Path("missing.htm").string()), expected);
  InitializeOpenBrowser3();
  EXPECT_EQ(DefaultBrowser, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, BrowserLookupTest,
    ::testing::Values(
        LookupCase{"UsersChoiceWithQuotedPath",
                   [](TBrowserFixture& t) {
                     const std::string browser = t.Browser("web browser");
                     // The program's name contains a blank, hence the quotes. The lookup has to
                     // drop the quotes and the %u but keep the blank; cutting at the first blank
                     // would return a path ending in "web".
                     t.DesktopEntry("web.desktop", "\"" + browser + "\" %u");
                     // other.desktop stands first, but under added associations. A reader that
                     // took the first matching key without regard to its group would choose it
                     // instead of web.desktop.
                     WriteFileBytes(t.Path("config/mimeapps.list"),
                                    "[Added Associations]\nx-scheme-handler/http=other.desktop;\n"
                                    "[Default Applications]\nx-scheme-handler/http=web.desktop;\n");
                     return browser;
                   }},
        LookupCase{"NameSearchedInPath",
                   [](TBrowserFixture& t) {
                     const std::string browser = t.Browser("webby");
                     // The entry gives a bare name, while the expected result is the path returned
                     // by Browser, so the lookup has to search PATH and drop the option and %U.
                     t.DesktopEntry("webby.desktop", "webby --new-window %U");
                     WriteFileBytes(
                         t.Path("config/mimeapps.list"),
                         "[Default Applications]\nx-scheme-handler/http=webby.desktop\n");
                     return browser;
                   }},
        LookupCase{"EnvironmentBeforeTheProgram",
                   [](TBrowserFixture& t) {
                     const std::string browser = t.Browser("boxed");
                     // The first word is env, not the browser. The lookup has to pass over it and
                     // both assignments, A=1 and B=2, to reach the program.
                     t.DesktopEntry("boxed.desktop", "env A=1 B=2 " + browser + " %u");
                     WriteFileBytes(
                         t.Path("config/mimeapps.list"),
                         "[Default Applications]\nx-scheme-handler/http=boxed.desktop;\n");
                     return browser;
                   }},
        LookupCase{
            "FirstInstalledOfTheList",
            [](TBrowserFixture& t) {
              const std::string browser = t.Browser("second");
              // Only the second name in the list below has an entry, so gone.desktop must be
              // skipped rather than end the search.
              t.DesktopEntry("second.desktop", browser + " %u", "share/applications");
              WriteFileBytes(
                  t.Path("config/mimeapps.list"),
                  "[Default Applications]\nx-scheme-handler/http=gone.desktop;second.desktop;\n");
              return browser;
            }},
        LookupCase{"CurrentDesktopsListFirst",
                   [](TBrowserFixture& t) {
                     const std::string common = t.Browser("common");
                     const std::string own = t.Browser("own");
                     t.DesktopEntry("common.desktop", common + " %u");
                     t.DesktopEntry("own.desktop", own + " %u");
                     // A colon-separated list of desktop names. Other has no list of its own here,
                     // so the search moves on to TestDE, whose name in lower case gives
                     // testde-mimeapps.list.
                     t.Temp.SetEnv("XDG_CURRENT_DESKTOP", "Other:TestDE");
                     WriteFileBytes(
                         t.Path("config/mimeapps.list"),
                         "[Default Applications]\nx-scheme-handler/http=common.desktop\n");
                     WriteFileBytes(t.Path("config/testde-mimeapps.list"),
                                    "[Default Applications]\nx-scheme-handler/http=own.desktop\n");
                     return own;
                   }},
        LookupCase{"UserBeforeSystem",
                   [](TBrowserFixture& t) {
                     const std::string system = t.Browser("system");
                     const std::string user = t.Browser("user");
                     t.DesktopEntry("system.desktop", system + " %u");
                     t.DesktopEntry("user.desktop", user + " %u");
                     // Both lists name an installed browser, so the result shows which one was
                     // consulted first.
                     WriteFileBytes(
                         t.Path("etc-xdg/mimeapps.list"),
                         "[Default Applications]\nx-scheme-handler/http=system.desktop\n");
                     WriteFileBytes(t.Path("config/mimeapps.list"),
                                    "[Default Applications]\nx-scheme-handler/http=user.desktop\n");
                     return user;
                   }},
        LookupCase{
            "RelativeConfigHomeIsIgnored",
            [](TBrowserFixture& t) {
              const std::string ignored = t.Browser("ignored");
              const std::string home = t.Browser("home");
              t.DesktopEntry("ignored.desktop", ignored + " %u");
              t.DesktopEntry("home.desktop", home + " %u");
              WriteFileBytes(t.Path("config/mimeapps.list"),
                             "[Default Applications]\nx-scheme-handler/http=ignored.desktop\n");
              // Both lists lead to installed programs, so a lookup that accepted the relative
              // folder would return "ignored" instead of failing.
              WriteFileBytes(t.Path("home/.config/mimeapps.list"),
                             "[Default Applications]\nx-scheme-handler/http=home.desktop\n");
              // The same folder, named relative to the working folder: invalid, so the
              // default under HOME counts.
              setenv("XDG_CONFIG_HOME", std::filesystem::relative(t.Path("config")).c_str(), 1);
              return home;
            }},
        LookupCase{"HtmlPagesWhenNoAddressHandler",
                   [](TBrowserFixture& t) {
                     const std::string browser = t.Browser("pages");
                     t.DesktopEntry("pages.desktop", browser + " %f");
                     // No list names a handler for http, so the one for text/html has to serve as
                     // the browser.
                     WriteFileBytes(t.Path("share/applications/mimeapps.list"),
                                    "[Default Applications]\ntext/html=pages.desktop\n");
                     return browser;
                   }},
        LookupCase{"ApplicationsCache",
                   [](TBrowserFixture& t) {
                     const std::string browser = t.Browser("cached");
                     t.DesktopEntry("cached.desktop", browser + " %u", "share/applications");
                     // There is no mimeapps.list in this case; the cache is the only place that
                     // names a handler.
                     WriteFileBytes(t.Path("share/applications/mimeinfo.cache"),
                                    "[MIME Cache]\nx-scheme-handler/http=cached.desktop;\n");
                     return browser;
                   }},
        LookupCase{"BrowserVariable",
                   [](TBrowserFixture& t) {
                     const std::string browser = t.Browser("variable");
                     // Alternatives are separated by colons. The first is not found, so the second
                     // counts, without its option and %s.
                     t.Temp.SetEnv("BROWSER", "not-installed-anywhere:variable --new %s");
                     return browser;
                   }},
        LookupCase{"EntryNotInstalled",
                   [](TBrowserFixture& t) {
                     // The default names an entry that does not exist and nothing else offers a
                     // browser, so the result is empty.
                     WriteFileBytes(t.Path("config/mimeapps.list"),
                                    "[Default Applications]\nx-scheme-handler/http=gone.desktop\n");
                     return std::string();
                   }},
        LookupCase{"Nothing", [](TBrowserFixture&) { return std::string(); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Gives the tests without parameters a suite of their own, since gtest requires one fixture class
// per suite.
class OpenBrowser3Test : public TBrowserFixture {};

TEST_F(OpenBrowser3Test, FileOfAnotherTypeGetsItsOwnProgram) {
  const std::string editor = Browser("editor");
  DesktopEntry("editor.desktop", editor + " %f");
  WriteFileBytes(Path("config/mimeapps.list"),
                 "[Default Applications]\ntext/plain=editor.desktop\n");
  WriteFileBytes(Path("notes.txt"), "plain text\n");
  // The file's type comes from the desktop's type database, here one of our own.
  WriteFileBytes(Path("share/mime/packages/plain.xml"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                 "<mime-type type=\"text/plain\"><glob pattern=\"*.txt\"/></mime-type>\n"
                 "</mime-info>\n");
  EXPECT_EQ(GetAssociatedExe(Path("notes.txt").string()), editor);
  // A handler for plain text must not be taken for a web browser.
  EXPECT_EQ(GetAssociatedExe(""), "");
}

struct TUrlCase {
  const char* Name;
  std::string Url;
};

class OpenUrlTest : public TBrowserFixture, public ::testing::WithParamInterface<TUrlCase> {};

TEST_P(OpenUrlTest, TheAddressArrivesAsOneArgument) {
  // Set directly, so the result does not depend on the lookup or on any desktop entry.
  DefaultBrowser = Browser("recorder");
  OpenURL(GetParam().Url);
  EXPECT_EQ(ArgumentsOf("recorder"), std::vector<std::string>{GetParam().Url});
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, OpenUrlTest,
    ::testing::Values(TUrlCase{"Plain", "https://www.quillmoor.org/"},
                      TUrlCase{"Blanks", "https://example.org/a b/c d.html"},
                      TUrlCase{"ShellCharacters",
                               "https://example.org/?q=\"x\"&r='y';rm -f x;`id` $(id) |"},
                      TUrlCase{"LooksLikeAnOption", "--help"},
                      TUrlCase{"Japanese", "https://例え.jp/パス"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(OpenBrowser3Test, BrowserIsLookedUpOnceAtStart) {
  const std::string first = Browser("first");
  const std::string later = Browser("later");
  DesktopEntry("first.desktop", first + " %u");
  DesktopEntry("later.desktop", later + " %u");
  WriteFileBytes(Path("config/mimeapps.list"),
                 "[Default Applications]\nx-scheme-handler/http=first.desktop\n");
  InitializeOpenBrowser3();
  // Changed after initialisation on purpose: a lookup repeated inside OpenURL would now start
  // "later".
  WriteFileBytes(Path("config/mimeapps.list"),
                 "[Default Applications]\nx-scheme-handler/http=later.desktop\n");
  OpenURL("https://www.quillmoor.org/");
  EXPECT_EQ(ArgumentsOf("first"), std::vector<std::string>{"https://www.quillmoor.org/"});
  FinalizeOpenBrowser3();
  // Finalising empties the global, so no browser path outlives it.
  EXPECT_EQ(DefaultBrowser, "");
}

TEST_F(OpenBrowser3Test, WithoutAnExistingBrowserProgramRaises) {
  // A folder exists under this path, so a check for mere existence would accept it; only a file
  // may count as a program.
  const std::string notAFile = Path("folder").string();
  std::filesystem::create_directories(notAFile);
  for (const std::string& browser : {std::string(), Path("bin/gone").string(), notAFile}) {
    // Adds the current value to a failure message, as all three rounds share the same expectation
    // line.
    SCOPED_TRACE(browser);
    DefaultBrowser = browser;
    ExpectThrowWithMessage<Exception>([&] { OpenURL("https://www.quillmoor.org/"); }, kNoBrowser);
  }
}

}  // namespace
