// What is on air, as it happens: a take that the controller in control has tallied must be on the
// cards within a second of the tally, or of LED 2 if it was told before that controller gained
// control, and within 15 s of the end of a split and the repair of the peer link if one came
// between. docs/fault_run.md has the rules and the excuses.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/faults/station.h"

namespace zor::test {

class AirWatch : Pinned {
 public:
  explicit AirWatch(Station& station) : station_(station) {}

  // Once the rack has been quiet: until then nothing is held to the cards.
  void Begin() { begun_ = true; }
  // A client has been told the source of a destination, by a tally or by an answer.
  void NoteTold(const Client& client, int dest, int value, bool tally);

  struct Failure {
    int dest;
    std::string what;
  };
  // To be called every few frames, after the station has followed control.
  std::optional<Failure> Watch();
  // The rack was quiet and every destination has been held to the truth.
  void Forget() { pending_.clear(); }

  // How many takes were held to the cards, and how many excused, for the diary.
  std::string Describe() const;

 private:
  // A take told to a client, and when it must be on the cards.
  struct Pending {
    int value;
    // When the client was told, and when the take that asked for it was sent.
    Time told;
    Time asked;
    // The term of control of the client's controller in which it is due; none while that
    // controller is standby, or while both are in control.
    std::optional<int> term;
    std::optional<Time> due;
    // A split or a cut of the peer link came between: the keeper sets every card up again.
    bool after_split = false;
    // The client knew the value already, or it was asked before the controller was switched on:
    // a set-up's re-take or a start's tally, which the cards carry once they carry the table.
    bool retold = false;
  };
  using Key = std::pair<const Client*, int>;

  void FollowControl();
  // When the term of control began in which the controller now holds control.
  Time TermBegan(const sim::Controller& controller, int term);
  void Arm(Pending& pending, const sim::Controller& controller, Time from, Time bound);
  // Whether a take asked of the controller was lost with a split after which it gave control up.
  bool IsLostWithSplit(const sim::Controller& controller, const Ledger::Request& request) const;
  // Why the cards may rightly show something else, if they may.
  std::optional<std::string> Excuse(int dest, const Pending& pending, Time now) const;
  // Whether the cards show the value, and what they show.
  std::pair<bool, std::string> OnAir(int dest, int value) const;

  Station& station_;
  std::map<Key, Pending> pending_;
  std::array<std::optional<int>, 2> terms_{};
  std::array<Time, 2> term_began_{};
  bool begun_ = false;
  bool split_ = false;
  bool awaiting_repair_ = false;
  // What a controller, still running, that gave control up at the end of a split was asked from
  // `from` until `until`, while the peer link was faulty, is lost with the split, but for what it
  // accepted alone in control, before `split_began`.
  struct Loss {
    int controller;
    Time from;
    Time until;
    Time split_began;
  };
  std::vector<Loss> losses_;
  // When the peer link was last seen sound, and the last time before the last split began.
  Time peer_link_sound_at_{};
  Time split_faulty_since_{};
  Time split_began_{};
  // When the last split ended, and by when, after it and the repair, every card is owed the table.
  std::optional<Time> split_ended_at_;
  Time split_set_up_by_{};
  int held_ = 0;
  int excused_ = 0;
};

}  // namespace zor::test
