/*
 * A proxy on loopback that records every byte a client sends it.  A CONNECT
 * to a loopback port is tunnelled there (so that a client speaking TLS
 * through it reaches its hub); any other request is answered 502 and not
 * forwarded.  What went through a tunnel is recorded too: it is what a
 * proxy on the way could read.
 */
#ifndef TESTS_E2E_RECORDING_PROXY_H
#define TESTS_E2E_RECORDING_PROXY_H

#include <mutex>
#include <string>
#include <thread>

class RecordingProxy {
public:
  RecordingProxy();
  ~RecordingProxy();
  RecordingProxy(const RecordingProxy &) = delete;
  RecordingProxy &operator=(const RecordingProxy &) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  // Stops, once every connection made so far has been served to its end,
  // and hands over what clients sent, connection after connection.
  std::string stopAndTakeRecording();
  int connections() const { return m_connections; }

private:
  void serve();
  void serveConnection(int client);
  void relay(int client, int target);
  void record(const char *data, std::size_t size);

  int m_listener = -1;
  int m_port = 0;
  int m_stop[2] = {-1, -1};
  int m_connections = 0;
  std::mutex m_mutex;
  std::string m_recording;
  std::thread m_thread;
};

#endif
