// Key helpers: which key types a known_hosts file lists for a host (plain, hashed, with a
// port, among other hosts), and RSA detection in every private key format.
#include <gtest/gtest.h>

#include "connection/sshKeys.h"
#include "host/process.h"
#include "tests/testing/testSupport.h"

namespace {

using namespace OpenShiftSDKWrapper;  // NOLINT(google-build-using-namespace)

const char* const kKey = "AAAAC3NzaC1lZDI1NTE5AAAAIAnbtJMmlMtHhET+RipuWJsn3TnfqgEbpPCzC+mgVRt1";
// "10.0.0.7" hashed by ssh-keygen -H.
const char* const kHashed10007 = "|1|eniW8GjUbKWsqqUWUv9k1dWkuSw=|zoTQ7MZ0YOP/k87ZNlYnGJFED0Q=";

struct AlgorithmsRow {
  const char* label;
  std::string file;
  const char* host;
  const char* algorithms;
};
void PrintTo(const AlgorithmsRow& row, std::ostream* os) { *os << row.label; }

class KnownKeyAlgorithmsTest : public ::testing::TestWithParam<AlgorithmsRow> {};

TEST_P(KnownKeyAlgorithmsTest, ListsTheTypesKnownForTheHost) {
  EXPECT_EQ(SshKeys::KnownKeyAlgorithms(GetParam().file, GetParam().host), GetParam().algorithms);
}

const std::string kEcdsa = " ecdsa-sha2-nistp256 AAAAE2VjZHNh\n";
const std::string kEd = std::string(" ssh-ed25519 ") + kKey + "\n";

INSTANTIATE_TEST_SUITE_P(
    Files, KnownKeyAlgorithmsTest,
    ::testing::Values(
        AlgorithmsRow{"plain", "10.0.0.7" + kEd, "10.0.0.7", "ssh-ed25519"},
        AlgorithmsRow{"other_host_only", "10.0.0.8" + kEd, "10.0.0.7", ""},
        AlgorithmsRow{"prefix_is_not_the_host", "10.0.0.70" + kEd, "10.0.0.7", ""},
        AlgorithmsRow{"comma_list", "node1,10.0.0.7" + kEd, "10.0.0.7", "ssh-ed25519"},
        AlgorithmsRow{"port_22_form", "[10.0.0.7]:22" + kEcdsa, "10.0.0.7", "ecdsa-sha2-nistp256"},
        AlgorithmsRow{"other_port", "[10.0.0.7]:2222" + kEd, "10.0.0.7", ""},
        AlgorithmsRow{"hashed", kHashed10007 + kEd, "10.0.0.7", "ssh-ed25519"},
        AlgorithmsRow{"hashed_other_host", kHashed10007 + kEd, "10.0.0.8", ""},
        // Preference order, whatever the order in the file; each type once.
        AlgorithmsRow{"two_types", "10.0.0.7" + kEcdsa + "10.0.0.7" + kEd + "10.0.0.7" + kEd,
                      "10.0.0.7", "ssh-ed25519,ecdsa-sha2-nistp256"},
        AlgorithmsRow{"comments_markers_and_junk",
                      "# 10.0.0.7 ssh-rsa AAAA\n@revoked 10.0.0.7 ssh-ed25519 AAAA\n10.0.0.7\n"
                      "\n10.0.0.7 ssh-unknown AAAA\n",
                      "10.0.0.7", ""},
        AlgorithmsRow{"crlf_lines", "10.0.0.7 ssh-rsa AAAAB3\r\n", "10.0.0.7", "ssh-rsa"}),
    [](const auto& info) { return std::string(info.param.label); });

struct KeyRow {
  const char* label;
  const char* keygenArguments;
  bool rsa;
};
void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.label; }

class RsaKeyTest : public ::testing::TestWithParam<KeyRow> {};

TEST_P(RsaKeyTest, RecognisesRsaKeysInEveryFileFormat) {
  wqtest::TempDir dir;
  const std::string file = dir.path() + "/key";
  std::string out;
  std::string err;
  ASSERT_EQ(
      WqProcess::RunReal(
          {std::string("ssh-keygen -q -C '' -f '") + file + "' " + GetParam().keygenArguments, {}},
          out, err),
      0)
      << err;
  EXPECT_EQ(SshKeys::IsRsaPrivateKey(wqtest::ReadFile(file)), GetParam().rsa);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RsaKeyTest,
    ::testing::Values(KeyRow{"rsa_openssh", "-t rsa -b 1024 -N ''", true},
                      KeyRow{"rsa_openssh_encrypted", "-t rsa -b 1024 -N 'secret phrase'", true},
                      KeyRow{"rsa_pem", "-t rsa -b 1024 -m PEM -N ''", true},
                      KeyRow{"ed25519", "-t ed25519 -N ''", false},
                      KeyRow{"ecdsa_pem", "-t ecdsa -b 256 -m PEM -N ''", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SshKeysTest, TextThatIsNoKeyIsNotRsa) {
  EXPECT_FALSE(SshKeys::IsRsaPrivateKey(""));
  EXPECT_FALSE(SshKeys::IsRsaPrivateKey("-----BEGIN OPENSSH PRIVATE KEY-----\n!!!!\n"));
  EXPECT_FALSE(
      SshKeys::IsRsaPrivateKey("-----BEGIN OPENSSH PRIVATE KEY-----\nc3NoLXJzYQ==\n"
                               "-----END OPENSSH PRIVATE KEY-----\n"));
}

}  // namespace
