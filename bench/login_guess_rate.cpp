/*
 * How fast clients on one address can have a hub check passwords: each
 * client thread keeps a connection and posts logins with wrong passwords
 * for a while; the answers are counted by status (401: a password was
 * checked; 429: turned away by the throttle; 503: every check busy), and,
 * given the hub's process id, the cores the hub used.
 *
 *   build/bin/login_guess_rate http://127.0.0.1:PORT USER CLIENTS SECONDS [HUB_PID]
 *
 * bench/login_guess_rate.sh makes a store and a hub and runs it.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "keepalive_http_client.h"

namespace {

struct Tally {
  std::atomic<long> checked{0};   // 401
  std::atomic<long> throttled{0}; // 429
  std::atomic<long> busy{0};      // 503
  std::atomic<long> other{0};
};

// utime + stime of a process, in seconds; -1 when it cannot be read.
double cpuSeconds(const std::string &pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t end = text.rfind(')');
  if (pid.empty() || end == std::string::npos)
    return -1;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14)
      utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15)
      stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s URL USER CLIENTS SECONDS [HUB_PID]\n", argv[0]);
    return 2;
  }
  const std::string url = argv[1];
  const std::string user = argv[2];
  const int clients = std::atoi(argv[3]);
  const double seconds = std::atof(argv[4]);
  const std::string pid = argc > 5 ? argv[5] : "";
  const std::string body =
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<SOAP-ENV:Body><Login><User>" +
      user +
      "</User><Password>not-the-password</Password></Login></SOAP-ENV:Body>"
      "</SOAP-ENV:Envelope>";

  Tally tally;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  const double cpuBefore = cpuSeconds(pid);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&] {
      KeepAliveHttpClient client(url);
      client.prepare("/login", "Content-Type: text/xml; charset=utf-8\r\n", body);
      std::string answer;
      while (!stop) {
        const int status = client.post(answer);
        (status == 401   ? tally.checked
         : status == 429 ? tally.throttled
         : status == 503 ? tally.busy
                         : tally.other)++;
      }
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (std::thread &thread : threads)
    thread.join();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = cpuSeconds(pid) - cpuBefore;

  std::printf("%d clients on one address, %.1f s: %.1f passwords checked a second (%ld); "
              "answered 429 %ld, 503 %ld, other %ld",
              clients, elapsed, static_cast<double>(tally.checked.load()) / elapsed,
              tally.checked.load(), tally.throttled.load(), tally.busy.load(), tally.other.load());
  if (cpuBefore >= 0)
    std::printf("; the hub used %.1f cores", cpu / elapsed);
  std::printf("\n");
  return 0;
}
