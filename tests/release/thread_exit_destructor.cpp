// A thread-local object with a destructor, as the host and the modules must
// not have one.
#include <string>
#include <thread>

thread_local std::string perThread;

int main() {
  std::thread([] { perThread = "a text long enough to be allocated"; }).join();
  return 0;
}
