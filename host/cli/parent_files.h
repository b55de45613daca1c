#pragma once
// A command's output files, written by modhost's parent from what the work
// in the child streams to it: the library's process never holds one open.
// Each file is written under a temporary name and put in place once the
// child's sealed end says every byte came; whatever else ends the child
// leaves the file that was there. Standard output ("-") gets the file's
// bytes once it is whole, so that it too gets all of it or nothing.
#include <memory>
#include <string>

#include "host/cli/command_support.h"
#include "host/isolation/child_process.h"
#include "host/isolation/command_child.h"
#include "host/isolation/data_stream.h"
#include "host/jobs/render.h"
#include "host/jobs/render_files.h"
#include "host/media/output_file.h"
#include "host/media/sound_file.h"
#include "host/text/output.h"

// One text file (an SVG, a transcript) at a path the parent chose, written
// in place as modhost writes its text files; one the child did not finish
// is removed.
class TextFileFromChild : public ParentPart {
 public:
  // `roles`: checked again here, before anything is written.
  TextFileFromChild(std::string path, FileRoles roles);
  ~TextFileFromChild() override;
  std::string message(const WorkMessage& message) override;
  std::string data(int64_t stream, const std::string& bytes) override;
  std::string ended(int64_t stream) override;

 private:
  std::string path_;
  FileRoles roles_;
  std::unique_ptr<Output> file_;
  std::string held_;  // for standard output, until the commit
  bool opened_ = false, whole_ = false, committed_ = false;
};

// In the child: the text for the parent's TextFileFromChild, then its
// commit. Whatever the work says next is heard only if the file is in place.
void sendTextFile(const std::string& text);

// A render's sound and values files, at the paths the parent chose.
class RenderFromChild : public ParentPart {
 public:
  RenderFromChild(std::string sound, SoundFormat format, std::string csv, FileRoles roles);
  std::string message(const WorkMessage& message) override;
  std::string data(int64_t stream, const std::string& bytes) override;
  std::string ended(int64_t stream) override;

 private:
  std::string outputs(const WorkMessage& message);
  std::string commit();
  std::string sound_, csv_;
  std::string soundFile_;  // where the sound is written: sound_, or a file staged for standard output
  std::unique_ptr<TemporaryFolder> staging_;
  SoundFormat format_;
  FileRoles roles_;
  std::unique_ptr<RenderFiles> files_;
  size_t channels_ = 0;
  bool wantsCsv_ = false, soundWhole_ = false, csvWhole_ = false;
  std::vector<float> frames_;  // a piece of audio, aligned
};

// The child's side of a render: the outputs announced, then the samples and
// the published values streamed as the render goes, then the commit.
class RenderToParent : public RenderSink {
 public:
  // `channels`: 0 for none; `pinNames`, the module's list, for the values' file.
  RenderToParent(SoundFormat format, int channels, int rate, int64_t frames, bool values,
                 const std::vector<std::string>& pinNames);
  std::string begin(int channels) override;
  std::string audio(const float* interleaved, int32_t frames) override;
  std::string published(const PublishedValue& value) override;
  int64_t clipped() const { return clipped_; }
  // Both streams ended and the files committed.
  void commit();

 private:
  SoundFormat format_;
  bool sound_, values_;
  size_t channels_ = 1;
  DataSender audioSender_{0}, valuesSender_{1};
  int64_t clipped_ = 0;
};
