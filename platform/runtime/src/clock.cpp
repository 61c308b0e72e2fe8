// The system clock and the manual clock of tests.
#include "rt/clock.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace rt {

namespace {
// The default clock: real wall and steady time, and sleeping or waiting blocks the thread for
// real.
class SystemClock : public Clock {
 public:
  Wall wall() const override { return std::chrono::system_clock::now(); }
  Steady steady() const override { return std::chrono::steady_clock::now(); }
  void sleepFor(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
  void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Steady until) override {
    cv.wait_until(lock, until);
  }
};

SystemClock gSystem;
// Every caller reads the clock through this pointer; setClock(nullptr) puts the system clock back
// rather than leaving it null.
std::atomic<Clock*> gClock{&gSystem};
// The timer source that ManualClock::advance consults for the next due time and fires while moving
// time forward.
Alarm gAlarm;
}  // namespace

Clock& clock() { return *gClock.load(); }
void setClock(Clock* c) { gClock.store(c ? c : &gSystem); }
void setAlarmSource(Alarm a) { gAlarm = std::move(a); }

// The fields come from the current clock's wall time, so a ManualClock gives fixed times. millis
// gets 0..999, and a negative remainder for a time before the epoch is shifted up (-250 becomes
// 750).
std::tm localTime(int* millis) {
  auto now = clock().wall();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  if (millis) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    *millis = int(ms < 0 ? ms + 1000 : ms);
  }
  return tm;
}

std::string timeOfDay() {
  std::tm tm = localTime();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

ManualClock::ManualClock(int year, int month, int day, int hour, int minute, int second) {
  setLocal(year, month, day, hour, minute, second);
}

void ManualClock::setLocal(int year, int month, int day, int hour, int minute, int second, int millis) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  // mktime reads the fields as local time, and tm_isdst = -1 lets it choose daylight saving. Only
  // the wall time is set; steady_ keeps its value.
  wall_ = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(millis);
}

// Nothing waits on the condition variable. Time jumps forward to `until` instead, firing any
// timers due on the way, and it returns at once when `until` has already passed.
void ManualClock::waitUntil(std::condition_variable&, std::unique_lock<std::mutex>& lock, Steady until) {
  if (until <= steady_) return;
  // Timers fired on the way may take the same lock (a key pushed from a timer).
  lock.unlock();
  advance(until - steady_);
  lock.lock();
}

// Due timers fire in turn, each after wall and steady time have moved to its due time. For
// example, from 0 with 100 ms and a timer due at 30 ms: move to 30, fire, then move to 100. Timers
// due after the target stay pending.
void ManualClock::advance(std::chrono::nanoseconds d) {
  const Steady target = steady_ + d;
  auto moveTo = [this](Steady t) {
    if (t <= steady_) return;
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(t - steady_);
    steady_ = t;
  };
  while (gAlarm.next) {
    auto due = gAlarm.next();
    if (!due || *due > target) break;
    moveTo(*due);
    gAlarm.fire(*due);
  }
  moveTo(target);
}

// Installs c for the scope's life and restores the previous clock on exit, so scopes must end in
// reverse order of creation.
ClockScope::ClockScope(Clock& c) : prev_(&clock()) { setClock(&c); }
ClockScope::~ClockScope() { setClock(prev_); }

}  // namespace rt
