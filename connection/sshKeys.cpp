#include "connection/sshKeys.h"

#include <libssh2.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <sstream>
#include <vector>

#include "host/luFile.h"
#include "host/platformInfo.h"
#include "host/settings.h"

namespace OpenShiftSDKWrapper {
namespace SshKeys {

namespace {

const int kSshPort = 22;

struct KeyType {
  const char* fileName;  // key type as a known_hosts line names it
  int hostKeyType;       // LIBSSH2_HOSTKEY_TYPE_*
  int knownHostBits;     // LIBSSH2_KNOWNHOST_KEY_*
};

// In the order the key exchange should prefer them (OpenSSH's own order).
const KeyType kKeyTypes[] = {
    {"ssh-ed25519", LIBSSH2_HOSTKEY_TYPE_ED25519, LIBSSH2_KNOWNHOST_KEY_ED25519},
    {"ecdsa-sha2-nistp256", LIBSSH2_HOSTKEY_TYPE_ECDSA_256, LIBSSH2_KNOWNHOST_KEY_ECDSA_256},
    {"ecdsa-sha2-nistp384", LIBSSH2_HOSTKEY_TYPE_ECDSA_384, LIBSSH2_KNOWNHOST_KEY_ECDSA_384},
    {"ecdsa-sha2-nistp521", LIBSSH2_HOSTKEY_TYPE_ECDSA_521, LIBSSH2_KNOWNHOST_KEY_ECDSA_521},
    {"ssh-rsa", LIBSSH2_HOSTKEY_TYPE_RSA, LIBSSH2_KNOWNHOST_KEY_SSHRSA},
    {"ssh-dss", LIBSSH2_HOSTKEY_TYPE_DSS, LIBSSH2_KNOWNHOST_KEY_SSHDSS},
};

const KeyType* KeyTypeOfSession(LIBSSH2_SESSION* session) {
  size_t length = 0;
  int type = LIBSSH2_HOSTKEY_TYPE_UNKNOWN;
  if (libssh2_session_hostkey(session, &length, &type) == nullptr) return nullptr;
  for (const KeyType& known : kKeyTypes) {
    if (known.hostKeyType == type) return &known;
  }
  return nullptr;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string DecodeBase64(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) return std::string();
  std::string raw(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&raw[0]),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0) return std::string();
  size_t padding = 0;
  while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
  raw.resize(static_cast<size_t>(length) - padding);
  return raw;
}

// A hashed host field, "|1|salt|hash": HMAC-SHA1 of the name keyed with the salt.
bool HashedNameMatches(const std::string& field, const std::string& name) {
  const size_t split = field.find('|', 3);
  if (field.compare(0, 3, "|1|") != 0 || split == std::string::npos) return false;
  const std::string salt = DecodeBase64(field.substr(3, split - 3));
  const std::string hash = DecodeBase64(field.substr(split + 1));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  if (salt.empty() || HMAC(EVP_sha1(), salt.data(), static_cast<int>(salt.size()),
                           reinterpret_cast<const unsigned char*>(name.data()), name.size(), digest,
                           &digestLength) == nullptr) {
    return false;
  }
  return hash.size() == digestLength && std::memcmp(hash.data(), digest, digestLength) == 0;
}

bool HostFieldNames(const std::string& field, const std::string& host) {
  const std::string names[] = {host, "[" + host + "]:" + std::to_string(kSshPort)};
  for (const std::string& name : names) {
    if (field.compare(0, 1, "|") == 0) {
      if (HashedNameMatches(field, name)) return true;
      continue;
    }
    std::istringstream patterns(field);
    for (std::string pattern; std::getline(patterns, pattern, ',');) {
      if (pattern == name) return true;
    }
  }
  return false;
}

// Wipes a decoded copy of key material when it goes out of scope.
struct WipedText {
  std::string text;
  ~WipedText() {
    if (!text.empty()) explicit_bzero(&text[0], text.size());
  }
};

}  // namespace

std::string KnownHostsPath() {
  const std::string configured = Settings::Get("WQOSDK_KNOWN_HOSTS");
  if (!configured.empty()) return configured;
  std::string base;
  WQPlatformInfo platformInfo;
  if (!platformInfo.getString("Base", "dBASEHOME", base)) return std::string();
  const std::string path = base + "/known_hosts";
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? path : std::string();
}

std::string Fingerprint(const unsigned char* digest, size_t length) {
  std::string text(4 * ((length + 2) / 3) + 1, '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), digest, static_cast<int>(length));
  text.resize(static_cast<size_t>(written));
  while (!text.empty() && text.back() == '=') text.pop_back();
  return "SHA256:" + text;
}

std::string KnownKeyAlgorithms(const std::string& knownHosts, const std::string& host) {
  bool present[sizeof kKeyTypes / sizeof kKeyTypes[0]] = {};
  for (const std::string& line : Lines(knownHosts)) {
    const std::vector<std::string> words = Words(line);
    // Marker lines (@cert-authority, @revoked) and comments name no plain host key.
    if (words.size() < 3 || words[0][0] == '#' || words[0][0] == '@') continue;
    if (!HostFieldNames(words[0], host)) continue;
    for (size_t i = 0; i < sizeof kKeyTypes / sizeof kKeyTypes[0]; ++i) {
      if (words[1] == kKeyTypes[i].fileName) present[i] = true;
    }
  }
  std::string algorithms;
  for (size_t i = 0; i < sizeof kKeyTypes / sizeof kKeyTypes[0]; ++i) {
    if (!present[i]) continue;
    if (!algorithms.empty()) algorithms += ",";
    algorithms += kKeyTypes[i].fileName;
  }
  return algorithms;
}

Verdict Check(LIBSSH2_SESSION* session, const std::string& path, const std::string& host) {
  std::string text;
  if (CLuFile::ReadWholeFile(path, &text).IsError()) return Verdict::Unreadable;
  size_t keyLength = 0;
  int keyType = LIBSSH2_HOSTKEY_TYPE_UNKNOWN;
  const char* key = libssh2_session_hostkey(session, &keyLength, &keyType);
  const KeyType* type = KeyTypeOfSession(session);
  LIBSSH2_KNOWNHOSTS* hosts = libssh2_knownhost_init(session);
  if (key == nullptr || type == nullptr || hosts == nullptr) {
    if (hosts != nullptr) libssh2_knownhost_free(hosts);
    return Verdict::NotFound;
  }
  // Line by line, so that one line libssh2 cannot read (a certificate authority, a key
  // type it does not know) does not hide the lines after it.
  for (const std::string& line : Lines(text)) {
    libssh2_knownhost_readline(hosts, line.data(), line.size(), LIBSSH2_KNOWNHOST_FILE_OPENSSH);
  }
  const int result = libssh2_knownhost_checkp(
      hosts, host.c_str(), kSshPort, key, keyLength,
      LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | type->knownHostBits, nullptr);
  libssh2_knownhost_free(hosts);
  if (result == LIBSSH2_KNOWNHOST_CHECK_MATCH) return Verdict::Match;
  if (result == LIBSSH2_KNOWNHOST_CHECK_MISMATCH) return Verdict::Mismatch;
  return Verdict::NotFound;
}

std::string SessionFingerprint(LIBSSH2_SESSION* session) {
  const char* digest = libssh2_hostkey_hash(session, LIBSSH2_HOSTKEY_HASH_SHA256);
  if (digest == nullptr) return "SHA256:?";
  return Fingerprint(reinterpret_cast<const unsigned char*>(digest), 32);
}

std::string SessionKeyType(LIBSSH2_SESSION* session) {
  const KeyType* type = KeyTypeOfSession(session);
  return type != nullptr ? type->fileName : "unknown";
}

bool IsRsaPrivateKey(const std::string& keyText) {
  if (keyText.find("-----BEGIN RSA PRIVATE KEY-----") != std::string::npos) return true;
  const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
  const size_t start = keyText.find(begin);
  const size_t end = keyText.find("-----END", start == std::string::npos ? 0 : start + 1);
  if (start == std::string::npos || end == std::string::npos) return false;
  WipedText body;
  for (size_t i = start + begin.size(); i < end; ++i) {
    if (!std::isspace(static_cast<unsigned char>(keyText[i]))) body.text += keyText[i];
  }
  // The public key, stored in clear even in an encrypted file, begins with its type as an
  // SSH string: a 4-byte length, then the name.
  WipedText decoded{DecodeBase64(body.text)};
  return decoded.text.find(std::string("\0\0\0\7ssh-rsa", 11)) != std::string::npos;
}

}  // namespace SshKeys
}  // namespace OpenShiftSDKWrapper
