// The clock every part of the program reads: the date and time of day (DATE, TIME,
// SECONDS, stamps in logs and tables) and the monotonic time behind waits and timers.
// The program runs on the system clock; tests install a ManualClock and move time
// themselves, so what they check never depends on how fast the machine is.
#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace rt {

class Clock {
 public:
  using Wall = std::chrono::system_clock::time_point;
  using Steady = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual Wall wall() const = 0;
  virtual Steady steady() const = 0;
  // Lets time d pass: the system clock sleeps, a manual clock moves on at once.
  virtual void sleepFor(std::chrono::nanoseconds d) = 0;
  // Waits on cv (its lock held) until notified or `until`; a manual clock does not block
  // and moves to `until`, so the caller sees its wait run out.
  virtual void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Steady until) = 0;
  // True when time moves only when told (timers are then fired by the clock, not by Qt).
  virtual bool manual() const { return false; }
};

// The clock in use: the system clock unless a test set another.
Clock& clock();
// Installs c (nullptr: back to the system clock). The caller keeps c alive while it is set.
void setClock(Clock* c);

// Local date and time of day of the clock in use; millis gets the milliseconds when given.
std::tm localTime(int* millis = nullptr);
// The time of day as "hh:mm:ss" (TIME()).
std::string timeOfDay();

// Time that moves only by advance() or by the waits of the code under test. The alarm
// source (below) is fired in time order while advance() passes its moments, the clock
// standing at each moment.
class ManualClock : public Clock {
 public:
  // Starts on the given local date and time (a fixed day unless told).
  explicit ManualClock(int year = 2024, int month = 3, int day = 15, int hour = 10, int minute = 30, int second = 0);
  Wall wall() const override { return wall_; }
  Steady steady() const override { return steady_; }
  void sleepFor(std::chrono::nanoseconds d) override { advance(d); }
  void waitUntil(std::condition_variable&, std::unique_lock<std::mutex>& lock, Steady until) override;
  bool manual() const override { return true; }

  void advance(std::chrono::nanoseconds d);
  // Sets the date and time of day, the monotonic time staying as it is.
  void setLocal(int year, int month, int day, int hour, int minute, int second, int millis = 0);


 private:
  Wall wall_;
  Steady steady_{};
};

// What a manual clock fires while it moves: the kit's timers. The kit sets it once, so
// its timers follow any ManualClock a test puts in place.
struct Alarm {
  std::function<std::optional<Clock::Steady>()> next;  // the earliest moment due, if any
  std::function<void(Clock::Steady)> fire;             // runs what is due at that moment
};
void setAlarmSource(Alarm a);

// Installs a manual clock for a scope and puts back the one before it.
class ClockScope {
 public:
  explicit ClockScope(Clock& c);
  ~ClockScope();
  ClockScope(const ClockScope&) = delete;
  ClockScope& operator=(const ClockScope&) = delete;

 private:
  Clock* prev_;
};

}  // namespace rt
