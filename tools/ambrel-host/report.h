// How the emulator tells what happened: in full (the documents), as one line
// per step (--summary), or as one JSON object per event (--json).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ambrel::host {

// One message the host received during a step.
struct MessageSeen {
  size_t number = 0;          // 1 for the first message of the run
  bool registration = false;  // from the order: the first message of Open
  bool refused = false;
  std::string text;
  std::vector<std::string> changes;  // against the previous publication (--diff)
  bool first = false;                // no previous publication to compare with
};

// One call of Open or of IOCTL request code 2.
struct StepSeen {
  std::string name;  // "Open", or "IOCTL 2 FILE"
  std::string file;  // the delta's file name ("-" for standard input), empty for Open
  size_t deltaBytes = 0;
  int32_t result = 0;
  double milliseconds = 0;
  int64_t storeFileBytes = -1;  // -1: no store file after the step, or not a regular file
  std::string storeFileKind;     // "a directory", ...: what is at its name when not a file
  std::vector<MessageSeen> messages;
  std::vector<std::string> reasons;     // why a -1, why nothing was published, refusals
  std::vector<std::string> fileEvents;  // kept aside, left over, save problems
};

enum class ReportForm { Full, Summary, Json };

struct ReportOptions {
  ReportForm form = ReportForm::Full;
  bool pretty = false;
  bool diff = false;
};

class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void Load(int32_t moduleId) = 0;
  virtual void Step(const StepSeen& step) = 0;
  virtual void End(const char* entryPoint, int32_t status) = 0;
};

std::unique_ptr<Reporter> MakeReporter(const ReportOptions& options);

}  // namespace ambrel::host
