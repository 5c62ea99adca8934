/*
 * Prints what the emulator saw to standard output, in the form MakeReporter picks from the
 * options. The reporters hold nothing but those options, so the output simply follows the order of
 * the calls. The summary form reuses the full form's load, end and note lines and replaces only
 * the step; the JSON form stands apart and passes names, reasons and message texts through its own
 * escaping, so that each event stays on one line.
 */
#include "report.h"

#include <cstdio>
#include <iostream>

#include "judgement.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel::host {
namespace {

std::string Indented(const std::string& text) {
  xml::Document document;
  // Text that does not parse is shown as it came, with a line break added, so a malformed message
  // still appears in the report.
  if (!xml::ParseText(document, text.c_str())) return text + "\n";
  return xml::IndentedText(document);
}

std::string Kind(const MessageSeen& message) {
  return message.registration ? "registration" : "publication";
}

std::string Milliseconds(double value) {
  char text[32];
  // 12.3456 becomes "12.346 ms"; snprintf cuts a number too long for the buffer instead of writing
  // past it.
  std::snprintf(text, sizeof text, "%.3f ms", value);
  return text;
}

class FullReporter : public Reporter {
 public:
  explicit FullReporter(const ReportOptions& options) : options_(options) {}
  void Load(int32_t moduleId) override { std::cout << "Load: module id " << moduleId << "\n"; }
  void Step(const StepSeen& step) override {
    std::cout << step.name << ": result " << step.result << "\n";
    for (const MessageSeen& message : step.messages) {
      std::cout << "  host received " << Kind(message) << ", " << message.text.size() << " bytes"
                << (message.refused ? ", refused by the host" : "") << ":\n";
      // With diff a registration gets its heading line only, and a publication's text gives way to
      // its list of changes, whatever pretty says.
      if (options_.diff && message.registration) continue;
      if (options_.diff) {
        if (message.first) std::cout << "    (the first publication: nothing to compare with)\n";
        for (const std::string& change : message.changes) std::cout << "    " << change << "\n";
      } else if (options_.pretty) {
        std::cout << Indented(message.text);
      } else {
        std::cout << message.text << "\n";
      }
    }
    Notes(step);
  }
  void End(const char* entryPoint, int32_t status) override {
    std::cout << entryPoint << ": status " << status << "\n";
  }

 protected:
  static void Notes(const StepSeen& step) {
    for (const std::string& reason : step.reasons) std::cout << "  why: " << reason << "\n";
    for (const std::string& event : step.fileEvents) std::cout << "  files: " << event << "\n";
  }
  ReportOptions options_;
};

class SummaryReporter : public FullReporter {
 public:
  using FullReporter::FullReporter;
  void Step(const StepSeen& step) override {
    std::cout << step.name << ": result " << step.result;
    if (!step.file.empty()) std::cout << ", delta " << step.deltaBytes << " bytes";
    if (step.messages.empty()) std::cout << ", nothing sent";
    for (const MessageSeen& message : step.messages) {
      std::cout << ", " << Kind(message) << " " << message.text.size() << " bytes"
                << (message.refused ? " (refused)" : "");
    }
    // A size of 0, an empty file, is still printed; only a negative one means there is no size to
    // tell.
    if (step.storeFileBytes >= 0) std::cout << ", ambrel.xml " << step.storeFileBytes << " bytes";
    if (!step.storeFileKind.empty()) std::cout << ", ambrel.xml is " << step.storeFileKind;
    std::cout << ", " << Milliseconds(step.milliseconds) << "\n";
    if (options_.diff) {
      for (const MessageSeen& message : step.messages) {
        for (const std::string& change : message.changes) std::cout << "    " << change << "\n";
      }
    }
    Notes(step);
  }
};

// One JSON object per line.
class JsonReporter : public Reporter {
 public:
  explicit JsonReporter(const ReportOptions& options) : options_(options) {}
  void Load(int32_t moduleId) override {
    std::cout << "{\"event\":\"load\",\"moduleId\":" << moduleId << "}\n";
  }
  void Step(const StepSeen& step) override {
    const bool open = step.file.empty();
    std::cout << "{\"event\":\"" << (open ? "open" : "delta") << "\"";
    if (!open) std::cout << ",\"file\":" << String(step.file) << ",\"bytes\":" << step.deltaBytes;
    // The message count stands in the step's own line, so a reader knows how many message lines
    // follow before the file events.
    std::cout << ",\"result\":" << step.result << ",\"messages\":" << step.messages.size()
              << ",\"milliseconds\":" << step.milliseconds
              << ",\"storeFileBytes\":" << step.storeFileBytes
              << ",\"reasons\":" << Strings(step.reasons) << "}\n";
    for (const MessageSeen& message : step.messages) {
      std::cout << "{\"event\":\"" << Kind(message) << "\",\"step\":" << String(step.name)
                << ",\"message\":" << message.number << ",\"bytes\":" << message.text.size()
                << ",\"refused\":" << (message.refused ? "true" : "false");
      // Without diff, and for registrations, the key is left out rather than written as an empty
      // list.
      if (options_.diff && !message.registration)
        std::cout << ",\"changes\":" << Strings(message.changes);
      std::cout << ",\"text\":" << String(message.text) << "}\n";
    }
    for (const std::string& event : step.fileEvents) {
      std::cout << "{\"event\":\"file\",\"step\":" << String(step.name)
                << ",\"what\":" << String(event) << "}\n";
    }
  }
  void End(const char* entryPoint, int32_t status) override {
    // Only the first letter is looked at: 'C' gives "close" and anything else "unload", so an
    // entry point with a new name has to be fitted in here.
    std::cout << "{\"event\":\"" << (entryPoint[0] == 'C' ? "close" : "unload")
              << "\",\"status\":" << status << "}\n";
  }

 private:
  // A JSON string. Text that is not UTF-8 has its bytes from 0x80 up written
  // as the code points of the same value, so that the line stays valid JSON.
  static std::string String(const std::string& text) {
    const bool utf8 = offline::IsUtf8(text);
    std::string out = "\"";
    for (const char c : text) {
      // Where char is signed, a byte such as 0xE9 is negative and would pass for a control
      // character; unsigned, it compares as 233.
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (byte < 0x20 || (byte >= 0x80 && !utf8)) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
        out += escaped;
      } else {
        out += c;
      }
    }
    return out + "\"";
  }
  static std::string Strings(const std::vector<std::string>& items) {
    std::string out = "[";
    // String returns at least its two quotes, so a size above 1 means an item is already in and a
    // comma is due, as in ["a","b"].
    for (const std::string& item : items) out += (out.size() > 1 ? "," : "") + String(item);
    return out + "]";
  }
  ReportOptions options_;
};

}  // namespace

std::unique_ptr<Reporter> MakeReporter(const ReportOptions& options) {
  switch (options.form) {
    case ReportForm::Summary:
      return std::make_unique<SummaryReporter>(options);
    case ReportForm::Json:
      return std::make_unique<JsonReporter>(options);
    case ReportForm::Full:
      // Leaves for the return below the switch, which also serves a value outside the enumeration.
      break;
  }
  return std::make_unique<FullReporter>(options);
}

}  // namespace ambrel::host
