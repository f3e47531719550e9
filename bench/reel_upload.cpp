// Uploads a large reel through post_reel to a local HTTPS sink and compares the raw upload's
// throughput with `curl -T` of the same file to the same sink; prints the client's peak memory.
//   bench_reel_upload [size in MiB, default 256] [runs, default 3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include "bench/proc_status.h"
#include "core/config.h"
#include "core/graph.h"
#include "tests/support/test_env.h"
#include "tests/support/tls.h"

using namespace larkspire;
using bench::status_kib;
using Clock = std::chrono::steady_clock;

namespace {

// The sink: answers the reel's three phases and throws the uploaded bytes away. Runs in a child
// process so that its buffers do not count towards the client's memory.
[[noreturn]] void run_sink(const testsupport::TestCertificates& certs, int port_pipe) {
    // Serves HTTPS with the tests' certificates, which curl trusts through --cacert and the client
    // through endpoints().ca_bundle.
    httplib::SSLServer server(certs.server_cert.c_str(), certs.server_key.c_str());
    server.Post("/v21.0/.*/video_reels", [](const httplib::Request& req, httplib::Response& res) {
        // The start phase gets video id 42, the id that the curl URL also uses; every other call
        // to this route gets a plain success.
        const bool start = req.body.find("upload_phase=start") != std::string::npos;
        res.set_content(start ? R"({"video_id": "42"})" : R"({"success": true})", "application/json");
    });
    // Streams the body through the content reader and only counts it, so even a large upload costs
    // the sink no memory; the reply reports the count.
    auto discard = [](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& reader) {
        std::size_t received = 0;
        reader([&](const char*, std::size_t n) {
            received += n;
            return true;
        });
        res.set_content(R"({"success": true, "bytes": )" + std::to_string(received) + "}", "application/json");
    };
    server.Post("/video-upload/.*", discard);
    server.Put("/video-upload/.*", discard);
    // The largest size_t, so that no upload is refused for its length.
    server.set_payload_max_length(static_cast<std::size_t>(-1));
    const int port = server.bind_to_any_port("127.0.0.1");
    // The parent blocks on reading this port, so no upload starts before the sink's socket is
    // bound.
    if (write(port_pipe, &port, sizeof port) != sizeof port) _exit(1);
    server.listen_after_bind();
    // Uses _exit rather than exit, so the child runs none of the atexit handlers or static
    // destructors it copied from the parent.
    _exit(0);
}

// Uses one 1 MiB buffer of pseudo-random bytes. Flipping a bit before each write makes every MiB
// differ from the ones before it; the third write has bytes 0, 1 and 2 changed.
void write_media(const std::filesystem::path& path, std::size_t mib) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    std::mt19937 random(7);
    for (auto& c : chunk) c = static_cast<char>(random());
    for (std::size_t i = 0; i < mib; ++i) {
        chunk[i % chunk.size()] ^= 1;
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Taken before the sink, the file and the uploads, so the printed figure is only what this run
    // added on top.
    const long start_hwm = status_kib("VmHWM");
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;

    const auto& certs = testsupport::test_certificates();
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t sink = fork();
    if (sink == 0) run_sink(certs, fds[1]);
    int port = 0;
    if (read(fds[0], &port, sizeof port) != sizeof port) return 1;

    testsupport::TempDir dir;
    const auto file = dir.path() / "reel.mp4";
    write_media(file, mib);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    endpoints().graph_host = host;
    endpoints().rupload_host = host;
    endpoints().ca_bundle = certs.ca_cert.string();

    std::ostringstream curl;
    // -T sends the file as a PUT body. The empty Expect header stops curl from waiting for a
    // 100-continue reply, and --fail turns an HTTP error into a non-zero exit.
    curl << "curl -sS --fail -o /dev/null --cacert '" << certs.ca_cert.string() << "' -T '"
         << file.string() << "' -H 'Authorization: OAuth bench' -H 'Content-Type: application/octet-stream'"
         << " -H 'offset: 0' -H 'file_size: " << std::filesystem::file_size(file) << "' -H 'Expect:'"
         << " https://" << host << "/video-upload/v21.0/42";

    std::vector<double> ours, theirs;
    // Each run times curl and then post_reel back to back, so a slow spell of the machine tends to
    // hit both.
    for (int i = 0; i < runs; ++i) {
        auto t = Clock::now();
        if (std::system(curl.str().c_str()) != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        theirs.push_back(mib / seconds_since(t));

        t = Clock::now();
        const auto result = graph::post_reel("PAGE", "bench", file, "bench", 1767225600);
        if (result.error) {
            std::fprintf(stderr, "post_reel failed: %s\n", result.error->c_str());
            return 1;
        }
        ours.push_back(mib / seconds_since(t));
    }

    // VmHWM never falls, so this is the highest resident size reached since start, less the
    // starting peak, in KiB.
    const long peak_above_start = status_kib("VmHWM") - start_hwm;
    kill(sink, SIGTERM);
    waitpid(sink, nullptr, 0);

    // Above 1 means post_reel was the faster; 300 MiB/s against 350 gives 0.86, which meets the
    // goal.
    const double ratio = median(ours) / median(theirs);
    std::printf("reel of %zu MiB over HTTPS to a local sink, median of %d runs\n", mib, runs);
    std::printf("  post_reel (start + raw upload + finish): %8.1f MiB/s\n", median(ours));
    std::printf("  curl -T (CLI, same file, same sink):     %8.1f MiB/s\n", median(theirs));
    std::printf("  ratio: %.2f (goal >= 0.80)\n", ratio);
    std::printf("  peak resident memory above start (VmHWM): %.1f MiB (goal < 40)\n",
                peak_above_start / 1024.0);
    return 0;
}
