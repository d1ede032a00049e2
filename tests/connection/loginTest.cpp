// Logins: the OAuth token request, the command-line login and its safety checks, the
// address normalisation, and the secrets that must stay out of logs and environment.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "connection/textSafety.h"
#include "tests/connection/connectionTestUtil.h"

namespace conntest {
namespace {

using OpenShiftSDKWrapper::WQOpenShiftConnection;
using wqsim::ScriptedAnswer;

const char* const kAuthorizeTarget =
    "/oauth/authorize?client_id=openshift-challenging-client&response_type=token";
const char* const kProbePath = "/oapi/v1/projects";

using LoginTest = ConnectionTest;

// The bearer token a connection holds, as seen by the server on the next request.
std::string TokenSent(wqsim::TestServer& server, WQOpenShiftConnection& connection) {
  server.ClearRequests();
  std::string response;
  connection.get(kProbePath, response);
  const auto requests = server.Requests();
  if (requests.empty()) return "<nothing sent>";
  return requests.back().Header("Authorization");
}

TEST_F(LoginTest, PasswordLoginGetsTokenThroughChallenge) {
  WQOpenShiftConnection connection;
  ASSERT_TRUE(connection.connect(server_.BaseUrl(), kUser, kPassword, NoNodes()));

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, kAuthorizeTarget);
  EXPECT_EQ(requests[0].Header("X-CSRF-Token"), "xxx");
  // "developer:s3cret!pw" in base64.
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic ZGV2ZWxvcGVyOnMzY3JldCFwdw==");

  const auto issued = server_.IssuedTokens();
  ASSERT_EQ(issued.size(), 1u);
  EXPECT_TRUE(HasLine("DEBUG0", OpenShiftSDKWrapper::ConnectionContexts::kRenewTokenTrace,
                      "Got a token [" + issued[0].substr(0, 4) + "...] "));
  EXPECT_TRUE(NeverLogged(issued[0]));

  // Later REST requests carry the token and no Basic credentials.
  EXPECT_EQ(TokenSent(server_, connection), "Bearer " + issued[0]);
  EXPECT_FALSE(server_.Requests().back().HasHeader("X-CSRF-Token"));
}

struct LocationRow {
  const char* name;
  const char* fragment;
  const char* expectedBearer;
};

class LocationTest : public ConnectionTest, public ::testing::WithParamInterface<LocationRow> {};

TEST_P(LocationTest, TokenIsTakenUpToAmpersandHashOrEnd) {
  const LocationRow& row = GetParam();
  server_.SetRequireBearer(false);
  server_.Script("GET", "/oauth/authorize",
                 ScriptedAnswer::NoBody(302).WithHeader(
                     "Location", server_.BaseUrl() + "/oauth/token/implicit" + row.fragment));
  WQOpenShiftConnection connection;
  // A login that brings no token fails.
  EXPECT_EQ(connection.connect(server_.BaseUrl(), kUser, kPassword, NoNodes()),
            std::string(row.expectedBearer) != "Bearer");
  EXPECT_EQ(TokenSent(server_, connection), row.expectedBearer);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, LocationTest,
    ::testing::Values(
        LocationRow{"Parameters", "#access_token=tok-123_A&expires_in=86400&scope=user%3Afull",
                    "Bearer tok-123_A"},
        LocationRow{"Hash", "#access_token=tokB#rest", "Bearer tokB"},
        LocationRow{"End", "#access_token=sha256~tokC", "Bearer sha256~tokC"},
        // No token in the Location: the login fails, and the empty token stays ("Bearer ",
        // whose trailing blank the server's header parser drops).
        LocationRow{"Error", "?error=access_denied&error_description=denied", "Bearer"}),
    [](const ::testing::TestParamInfo<LocationRow>& info) { return std::string(info.param.name); });

struct RenewalFailureRow {
  const char* name;
  const char* password;
  int status;  // scripted status, 0 for the server's own answer
  bool result;
  const char* error;
};

class RenewalOutcomeTest : public ConnectionTest,
                           public ::testing::WithParamInterface<RenewalFailureRow> {};

TEST_P(RenewalOutcomeTest, RenewalDecidesTheLogin) {
  const RenewalFailureRow& row = GetParam();
  if (row.status != 0)
    server_.Script("GET", "/oauth/authorize", ScriptedAnswer::NoBody(row.status));
  WQOpenShiftConnection connection;
  EXPECT_EQ(connection.connect(server_.BaseUrl(), kUser, row.password, NoNodes()), row.result);
  if (row.error[0] != '\0') {
    EXPECT_TRUE(HasLine("ERROR", kRenewTokenContext, row.error));
  } else {
    EXPECT_TRUE(LinesWith("", "ERROR").empty());
  }
  // The token stays empty, and the connection still counts as connected.
  server_.SetRequireBearer(false);
  EXPECT_EQ(TokenSent(server_, connection), "Bearer");
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RenewalOutcomeTest,
    ::testing::Values(RenewalFailureRow{"WrongPassword", "wrong", 0, false,
                                        "Failed to get token, Response Code[401]"},
                      RenewalFailureRow{"ServerError", kPassword, 500, false,
                                        "Failed to get token, Response Code[500]"},
                      RenewalFailureRow{
                          "SuccessWithoutRedirect", kPassword, 200, false,
                          "Failed to get token: the answer of the OAuth endpoint carries no "
                          "access token"}),
    [](const ::testing::TestParamInfo<RenewalFailureRow>& info) {
      return std::string(info.param.name);
    });

// The password reaches the child through its environment only; a failed command-line login
// is logged with the password masked, and the token request decides the login.
TEST_F(LoginTest, CommandLineLoginGetsPasswordThroughChildEnvironmentOnly) {
  runnerResult_ = 1;
  runnerOut_ = "out text";
  runnerErr_ = "error: x509";
  WQOpenShiftConnection connection;
  ASSERT_TRUE(connection.connect(server_.BaseUrl(), kUser, kPassword, NoNodes()));
  ASSERT_EQ(commands_.size(), 1u);
  const std::string prefix = base_.path() + "/wqOpenShiftCLI login " + server_.BaseUrl() +
                             " --insecure-skip-tls-verify=true --username='developer' --password=";
  EXPECT_EQ(commands_[0].command, prefix + "\"${OCPASSWD}\"");
  ASSERT_EQ(commands_[0].env.size(), 1u);
  EXPECT_EQ(commands_[0].env[0].first, "OCPASSWD");
  EXPECT_EQ(commands_[0].env[0].second, kPassword);
  EXPECT_EQ(std::getenv("OCPASSWD"), nullptr);
  EXPECT_TRUE(HasLine("ERROR", kConnectContext,
                      "Failed to execute - [" + prefix + "****] Out[out text] Err[error: x509]."));
}

TEST_F(LoginTest, RealChildSeesSecretsWholeAndParentDoesNot) {
  // A stand-in command-line client that records what the shell gave it, one argument a line.
  const std::string seen = base_.path() + "/seen";
  const std::string script =
      base_.File("wqOpenShiftCLI", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + seen + "'\n");
  ASSERT_EQ(chmod(script.c_str(), 0700), 0);
  OpenShiftSDKWrapper::WqProcess::SetRunner(wqtest::SweepRunner(nullptr));
  // Blanks and pattern characters must neither split the secret nor expand to file names.
  const std::string password = "pa ss*word $HOME";
  const std::string token = "tok en*";
  server_.AddUser(kUser, password);
  server_.AddServiceAccountToken(token);

  WQOpenShiftConnection connection;
  ASSERT_TRUE(connection.connect(server_.BaseUrl(), kUser, password, NoNodes()));
  ASSERT_TRUE(connection.connectServiceAccount(server_.BaseUrl(), "builder", token, NoNodes()));
  EXPECT_EQ(wqtest::ReadFile(seen), "login\n" + server_.BaseUrl() +
                                        "\n--insecure-skip-tls-verify=true\n--username=developer\n"
                                        "--password=" +
                                        password + "\nlogin\n" + server_.BaseUrl() +
                                        "\n--insecure-skip-tls-verify=true\n--token=" + token +
                                        "\n");
  EXPECT_EQ(std::getenv("OCPASSWD"), nullptr);
  EXPECT_EQ(std::getenv("OCTOKEN"), nullptr);
  EXPECT_TRUE(NeverLogged(password));
  EXPECT_TRUE(NeverLogged(token));
}

struct NoBaseRow {
  const char* name;
  bool serviceAccount;
  const char* password;
  bool result;
};

class MissingBaseTest : public ConnectionTest, public ::testing::WithParamInterface<NoBaseRow> {};

TEST_P(MissingBaseTest, LoginGoesOnWithoutCommandLineClient) {
  const NoBaseRow& row = GetParam();
  wqtest::ScopedEnv noBase("dBASEHOME", nullptr);
  WQOpenShiftConnection connection;
  bool result =
      row.serviceAccount
          ? connection.connectServiceAccount(server_.BaseUrl(), "builder", "any-token", NoNodes())
          : connection.connect(server_.BaseUrl(), kUser, row.password, NoNodes());
  EXPECT_EQ(result, row.result);
  EXPECT_TRUE(commands_.empty());
  EXPECT_TRUE(HasLine("ERROR", row.serviceAccount ? kConnectServiceAccountContext : kConnectContext,
                      "Failed to get base location"));
}

INSTANTIATE_TEST_SUITE_P(Logins, MissingBaseTest,
                         ::testing::Values(NoBaseRow{"PasswordGood", false, kPassword, true},
                                           NoBaseRow{"PasswordBad", false, "wrong", false},
                                           NoBaseRow{"ServiceAccount", true, "", true}),
                         [](const ::testing::TestParamInfo<NoBaseRow>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(LoginTest, SingleQuoteInUserNameSkipsCommandLineLogin) {
  server_.AddUser("o'brien", "pw-of-obrien");
  WQOpenShiftConnection connection;
  EXPECT_TRUE(connection.connect(server_.BaseUrl(), "o'brien", "pw-of-obrien", NoNodes()));
  EXPECT_TRUE(commands_.empty());
  EXPECT_EQ(LinesWith("single quote", "ERROR").size(), 1u);
  EXPECT_FALSE(connection.connect(server_.BaseUrl(), "o'brien", "wrong", NoNodes()));
  EXPECT_TRUE(commands_.empty());
}

struct UnsafeRow {
  const char* name;
  const char* base;   // null: the scratch base directory
  const char* url;    // null: the test server
  const char* token;  // service-account token
  const char* part;   // named in the error line
};

class UnsafeCommandTest : public ConnectionTest, public ::testing::WithParamInterface<UnsafeRow> {};

TEST_P(UnsafeCommandTest, CommandLineIsNeverRun) {
  const UnsafeRow& row = GetParam();
  const std::string base = row.base != nullptr ? row.base : base_.path();
  wqtest::ScopedEnv baseEnv("dBASEHOME", base.c_str());
  const std::string url = row.url != nullptr ? row.url : server_.BaseUrl();
  WQOpenShiftConnection connection;
  EXPECT_TRUE(connection.connectServiceAccount(url, "builder", row.token, NoNodes()));
  connection.connect(url, kUser, kPassword, NoNodes());
  EXPECT_TRUE(commands_.empty());
  EXPECT_FALSE(LinesWith(std::string("the ") + row.part + " holds a character", "ERROR").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Parts, UnsafeCommandTest,
    ::testing::Values(
        UnsafeRow{"UrlSemicolon", nullptr, "https://127.0.0.1:1;touch /tmp/x", "tok-safe-1",
                  "address"},
        UnsafeRow{"UrlDollar", nullptr, "https://127.0.0.1:1$(id)", "tok-safe-1", "address"},
        UnsafeRow{"UrlBacktick", nullptr, "https://127.0.0.1:1`id`", "tok-safe-1", "address"},
        UnsafeRow{"UrlNewline", nullptr, "https://127.0.0.1:1\nid", "tok-safe-1", "address"},
        UnsafeRow{"BaseBlank", "/opt/my agent", nullptr, "tok-safe-1", "base directory"},
        UnsafeRow{"BaseQuote", "/opt/a'b", nullptr, "tok-safe-1", "base directory"},
        UnsafeRow{"BaseBackslash", "/opt/a\\b", nullptr, "tok-safe-1", "base directory"}),
    [](const ::testing::TestParamInfo<UnsafeRow>& info) { return std::string(info.param.name); });

TEST_F(LoginTest, ServiceAccountCommandLineAndMaskedFailure) {
  runnerResult_ = 3;
  runnerErr_ = "denied";
  WQOpenShiftConnection connection;
  EXPECT_TRUE(LoginServiceAccount(connection));
  const std::string prefix = base_.path() + "/wqOpenShiftCLI login " + server_.BaseUrl() +
                             " --insecure-skip-tls-verify=true --token=";
  ASSERT_EQ(commands_.size(), 1u);
  // The token reaches the child through its environment, never the command line.
  EXPECT_EQ(commands_[0].command, prefix + "\"${OCTOKEN}\"\n");
  ASSERT_EQ(commands_[0].env.size(), 1u);
  EXPECT_EQ(commands_[0].env[0].first, "OCTOKEN");
  EXPECT_EQ(commands_[0].env[0].second, kServiceAccountToken);
  EXPECT_TRUE(HasLine("ERROR", kConnectServiceAccountContext,
                      "Failed to execute - [" + prefix + "sa-t...\n] Out[] Err[denied]."));
  EXPECT_TRUE(server_.Requests().empty());  // no token request for a service account
  EXPECT_EQ(TokenSent(server_, connection), std::string("Bearer ") + kServiceAccountToken);
}

struct AddressRow {
  const char* given;
  const char* stored;
};

class AddressTest : public ConnectionTest, public ::testing::WithParamInterface<AddressRow> {};

TEST_P(AddressTest, AddressIsNormalisedOnlyWithoutAnyColon) {
  const AddressRow& row = GetParam();
  WQOpenShiftConnection connection;
  EXPECT_TRUE(connection.connectServiceAccount(row.given, "builder", "tok-1", NoNodes()));
  wqtest::ScopedEnv fastFail("WQOSDK_CONNECT_TIMEOUT", "1");
  connection.connect(row.given, kUser, kPassword, NoNodes());
  ASSERT_EQ(commands_.size(), 2u);
  const std::string expected = std::string(" login ") + row.stored + " --insecure-skip-tls-verify";
  EXPECT_NE(commands_[0].command.find(expected), std::string::npos) << commands_[0].command;
  EXPECT_NE(commands_[1].command.find(expected), std::string::npos) << commands_[1].command;
}

INSTANTIATE_TEST_SUITE_P(Addresses, AddressTest,
                         ::testing::Values(AddressRow{"localhost", "https://localhost:8443"},
                                           AddressRow{"https://127.0.0.1", "https://127.0.0.1"},
                                           AddressRow{"127.0.0.1:1", "127.0.0.1:1"}));

TEST_F(LoginTest, SecondLoginReplacesAddressAndToken) {
  WQOpenShiftConnection connection;
  ASSERT_TRUE(connection.connectServiceAccount("localhost", "one", "first-token", NoNodes()));
  ASSERT_TRUE(LoginServiceAccount(connection));
  EXPECT_EQ(TokenSent(server_, connection), std::string("Bearer ") + kServiceAccountToken);
}

TEST_F(LoginTest, ClientInitialisationFailureLeavesConnectionUnusable) {
  wqtest::ScopedEnv missingCa("WQOSDK_CA_FILE", "/nonexistent/ca.pem");
  WQOpenShiftConnection connection;
  EXPECT_FALSE(connection.connect(server_.BaseUrl(), kUser, kPassword, NoNodes()));
  EXPECT_FALSE(LoginServiceAccount(connection));
  EXPECT_TRUE(HasLine("ERROR", kConnectContext, "Failed to initialize Curl Library"));
  EXPECT_TRUE(HasLine("ERROR", kConnectServiceAccountContext, "Failed to initialize Curl Library"));
  std::string response;
  EXPECT_FALSE(connection.get(kProbePath, response));
  EXPECT_FALSE(LinesWith("Connect module has to be called").empty());
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(commands_.empty());
}

struct MaskRow {
  const char* secret;
  const char* shown;
};

class MaskSecretTest : public ::testing::TestWithParam<MaskRow> {};

TEST_P(MaskSecretTest, ShowsAtMostFourCharacters) {
  EXPECT_EQ(OpenShiftSDKWrapper::MaskSecret(GetParam().secret), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Secrets, MaskSecretTest,
                         ::testing::Values(MaskRow{"", "..."}, MaskRow{"abc", "..."},
                                           MaskRow{"abcd", "..."}, MaskRow{"abcde", "abcd..."},
                                           MaskRow{"sha256~0123456789", "sha2..."}));

TEST(ShellSafeWordTest, AcceptsAddressesAndPathsRejectsShellSyntax) {
  for (const char* safe : {"", "https://master.example.com:8443", "https://[::1]:8443",
                           "/opt/agent-1.2/base_dir", "sha256~AbC-_09", "a=b,c+d@e%f"}) {
    EXPECT_TRUE(OpenShiftSDKWrapper::IsShellSafeWord(safe)) << safe;
  }
  for (const char* unsafe : {"a b", "a\tb", "a\nb", "a'b", "a\"b", "a`b", "a$b", "a\\b", "a;b",
                             "a&b", "a|b", "a<b", "a>b", "a(b", "a)b", "a*b", "a?b", "a\x7f"}) {
    EXPECT_FALSE(OpenShiftSDKWrapper::IsShellSafeWord(unsafe)) << unsafe;
  }
}

// A hostile name quoted in a refusal cannot forge a log line or flood the log.
TEST(ShownTextTest, EscapesControlCharactersAndCutsLongText) {
  EXPECT_EQ(OpenShiftSDKWrapper::ShownText("web\nERROR forged\x1b[2J\x7f"),
            "web\\x0aERROR forged\\x1b[2J\\x7f");
  EXPECT_EQ(OpenShiftSDKWrapper::ShownText(std::string(400, 'a')), std::string(300, 'a') + "...");
}

// Hook commands: the words sh makes of a command, one per line, each of which comes back
// unchanged from sh when quoted; and what sh would read as more than words, refused.
TEST(SplitShellWordsTest, SplitsAsTheShellWouldAndRefusesShellSyntax) {
  using namespace OpenShiftSDKWrapper;
  const std::pair<const char*, const char*> accepted[] = {
      {"", ""},
      {" -- sh -c 'echo a; echo \"b\"'\t", "--\nsh\n-c\necho a; echo \"b\"\n"},
      {"printf \"%s|\" \"a \\\"b\\\" \\$x\" c\\ d", "printf\n%s|\na \"b\" $x\nc d\n"},
      {"a'b'\"c\"d e\\'f '' x#y *.log ~ {a,b}", "abcd\ne'f\n\nx#y\n*.log\n~\n{a,b}\n"}};
  for (const auto& row : accepted) {
    std::vector<std::string> words;
    std::string why, joined, line = "printf '%s\\n'", out, err;
    EXPECT_TRUE(SplitShellWords(row.first, words, why)) << row.first << why;
    for (const std::string& word : words) joined += word + "\n", line += " " + QuoteShellWord(word);
    EXPECT_EQ(joined, row.second) << row.first;
    EXPECT_TRUE(words.empty() || (WqProcess::RunReal({line, {}}, out, err) == 0 && out == joined));
  }
  for (const char* refused :
       {"true; touch f", "$(touch f)", "`touch f`", "\"$(touch f)\"", "echo $HOME", "a|b", "a && b",
        "a & b", "a > f", "a < f", "(a)", "a\nb", "a # comment", "'open", "\"open", "end\\"}) {
    std::vector<std::string> words;
    std::string why;
    EXPECT_FALSE(SplitShellWords(refused, words, why) || why.empty()) << refused;
  }
}

}  // namespace
}  // namespace conntest
