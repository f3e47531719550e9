// A throw-away certificate authority and a server certificate for 127.0.0.1 / localhost.
#pragma once

#include <filesystem>
#include <string>

namespace larkspire::testsupport {

struct TestCertificates {
    std::filesystem::path ca_cert;      // PEM, the roots the client trusts
    std::filesystem::path server_cert;  // PEM, signed by the CA
    std::filesystem::path server_key;   // PEM
};

// Made once per process into a temporary folder.
const TestCertificates& test_certificates();

// A second, unrelated authority with its own server certificate: a client that trusts only
// test_certificates().ca_cert must refuse it.
const TestCertificates& untrusted_certificates();

}  // namespace larkspire::testsupport
