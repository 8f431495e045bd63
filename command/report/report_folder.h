// report_folder.h - the folder of --report DIR, made whole or not at all.
//
// Everything is written into a hidden `.NAME.orvane-XXXXXX` folder beside
// DIR (its img/ for the thumbnails as the images run, then index.html), and
// that folder is renamed to DIR only at the end, so a run that fails or is
// stopped leaves no half-made page. DIR may be missing or an empty folder;
// a DIR that holds anything is refused before the run, so nothing of the
// user's is ever replaced. The hidden folder is locked while it is in use;
// one that a killed run left is removed by the next run that makes a page
// for the same DIR, and named.
#pragma once

#include <cstddef>
#include <string>

struct ReportPage;

// "" when DIR can take a report, else one line saying why not.
std::string CheckReportFolder(const std::string& dir);

class ReportFolder {
 public:
  ReportFolder() = default;
  ReportFolder(const ReportFolder&) = delete;
  ReportFolder& operator=(const ReportFolder&) = delete;
  ~ReportFolder() { Discard(); }

  // Makes the hidden folder and its img/. False with one line.
  bool Open(const std::string& dir, std::string* error);
  // Where the page's files go until Publish: the hidden folder.
  const std::string& staging() const { return staging_; }
  // Writes index.html and renames the folder to DIR. False with one line,
  // and nothing left behind.
  bool Publish(const ReportPage& page, std::string* error);
  // Removes the hidden folder and what is in it, when it is still there.
  void Discard();

 private:
  void Release();
  std::string dir_;
  std::string staging_;
  int held_ = -1;  // the hidden folder's lock, from its making to its rename
};

// The page's address for a browser: file:// and the absolute path,
// percent-encoded where a URL needs it.
std::string FileUrl(const std::string& path);
