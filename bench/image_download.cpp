// Downloads one large image through the Reddit download step from a local HTTPS host and prints
// the throughput and the client's peak resident memory above its start.
//   bench_image_download [size in MiB, default 200]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include "bench/proc_status.h"
#include "core/config.h"
#include "scrapers/scraper.h"
#include "tests/support/test_env.h"
#include "tests/support/tls.h"

using namespace larkspire;
using bench::status_kib;

namespace {

// The image host: one generated image of the given size. Runs in a child process so that its
// buffers do not count towards the client's memory.
[[noreturn]] void run_host(const testsupport::TestCertificates& certs, std::size_t bytes, int port_pipe) {
    // A TLS server using the test certificate and key, so the download goes through the real HTTPS
    // path.
    httplib::SSLServer server(certs.server_cert.c_str(), certs.server_key.c_str());
    server.Get("/big.jpg", [bytes](const httplib::Request&, httplib::Response& res) {
        // Declares a body of exactly bytes. Each call writes at most one 64 KiB block of 'j',
        // whatever the offset, until the declared length has been delivered.
        res.set_content_provider(bytes, "image/jpeg", [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Built once: 1 << 16 = 65,536 bytes that every call reuses.
            static const std::vector<char> block(1 << 16, 'j');
            const std::size_t n = std::min(length, block.size());
            (void)offset;
            return sink.write(block.data(), n);
        });
    });
    // Picks a free loopback port. The port is sent to the parent before the serving loop starts,
    // so the parent learns where to connect.
    const int port = server.bind_to_any_port("127.0.0.1");
    if (write(port_pipe, &port, sizeof port) != sizeof port) _exit(1);
    server.listen_after_bind();
    // The child leaves with _exit, so it never returns into the parent's main and runs none of its
    // destructors.
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    // The client's high-water mark before anything is allocated. The result reports growth above
    // this.
    const long start_hwm = status_kib("VmHWM");
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    // Converts MiB to bytes, so the default 200 becomes 209,715,200.
    const std::size_t bytes = mib << 20;

    const auto& certs = testsupport::test_certificates();
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t host = fork();
    // The child only serves and never returns. Everything after this line runs in the parent.
    if (host == 0) run_host(certs, bytes, fds[1]);
    int port = 0;
    if (read(fds[0], &port, sizeof port) != sizeof port) return 1;
    // Lets the client trust the test CA that signed the host's certificate.
    endpoints().ca_bundle = certs.ca_cert.string();

    testsupport::TempDir out;
    const std::string link = "https://127.0.0.1:" + std::to_string(port) + "/big.jpg";
    const auto started = std::chrono::steady_clock::now();
    // One link titled Big. The check below expects it saved as big.jpg in the output folder.
    const auto result = scraper::download_images({{link, "Big"}}, out.path());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Measured before the host is stopped. Both readings are in KiB, from the client process only.
    const long peak_above_start = status_kib("VmHWM") - start_hwm;

    // Stops the host, then reaps it so no zombie is left behind.
    kill(host, SIGTERM);
    waitpid(host, nullptr, 0);
    std::error_code ec;
    // The error_code overload does not throw. If the file is missing it returns the all-ones
    // value, which can never equal bytes, so the check below fails.
    const std::uintmax_t written = std::filesystem::file_size(out.path() / "big.jpg", ec);
    if (result.downloaded != 1 || written != bytes) {
        std::fprintf(stderr, "download failed: %d downloaded, %ju bytes written\n", result.downloaded,
                     static_cast<std::uintmax_t>(written));
        return 1;
    }
    std::printf("one %zu MiB image over HTTPS from a local host through download_images\n", mib);
    // Throughput is MiB divided by seconds: 200 MiB in 4 s prints 50.0 MiB/s.
    std::printf("  time: %.2f s (%.1f MiB/s)\n", seconds, static_cast<double>(mib) / seconds);
    // VmHWM is in KiB, so dividing by 1024 gives MiB.
    std::printf("  peak resident memory above start (VmHWM): %.1f MiB (goal < 40)\n",
                static_cast<double>(peak_above_start) / 1024.0);
    return 0;
}
