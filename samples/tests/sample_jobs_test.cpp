// The main job and the sharing job on a user's own files and folders: names that are no ASCII
// (or no UTF-8 at all), output folders the user cannot write, that are missing or that are a
// file, and a document cut short. Each case checks the exit status, the message and what the job
// left in the output folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "job_runner.h"

namespace {

// What a case's output folder is.
enum class Output {
    kFolder,         // a folder of the user's
    kMissing,        // not there, its parent is
    kMissingParent,  // not there, nor its parent
    kReadOnly,       // a folder the user may not write
    kFile,           // a file where the folder should be
};

struct JobCase {
    std::string what;
    std::string inputName;   // the user's file, in a folder of this name under the test's
    std::string outputName;  // the output folder's name
    Output output;
    size_t cut;              // bytes cut off the end of the document
    int status;
    std::string message;     // on standard error ("" for none)
    std::set<std::string> left;  // what the output folder holds after the job
};

// The sample's five pages, as the main job writes them.
std::set<std::string> SamplePages(const std::string& prefix = "") {
    std::set<std::string> pages;
    for (int i = 1; i <= 5; ++i) {
        pages.insert(prefix + "page-0" + std::to_string(i) + ".png");
    }
    return pages;
}

// The user's document at `folder/name/<the document>`: the sample, cut by `cut` bytes.
std::string PlaceDocument(const JobFolder& folder, const std::string& name, size_t cut) {
    const std::string place = folder.Make(name);
    std::string bytes = JobReadFile(PD_SAMPLE_FILE);
    bytes.resize(bytes.size() - cut);
    const std::string path = place + "/meeting notes.kvf";
    EXPECT_TRUE(JobWriteFile(path, bytes));
    return path;
}

// The output folder of the case; made as the case says.
std::string PlaceOutput(const JobFolder& folder, const JobCase& c) {
    const std::string path = folder.path() + "/" + c.outputName;
    switch (c.output) {
    case Output::kFolder: return folder.Make(c.outputName, 0777);
    case Output::kMissing: return path;
    case Output::kMissingParent: return path + "/pictures";
    case Output::kReadOnly: return folder.Make(c.outputName, 0555);
    case Output::kFile: EXPECT_TRUE(JobWriteFile(path, "the user's own file\n")); return path;
    }
    return path;
}

// A name with the raw byte 0xFC, as a file system of Latin-1 names holds "ü".
const std::string kRawByteName = std::string("Bilder f") + '\xFC' + "r Ann";

std::vector<JobCase> MainJobCases() {
    const std::string damaged = "is damaged: its length is not the one its header gives";
    return {
        {"the user's document into a folder of theirs", "Präsentationen", "Bilder für Ann", Output::kFolder, 0, 0, "",
         SamplePages()},
        {"a folder named with a raw byte", "docs", kRawByteName, Output::kFolder, 0, 0, "", SamplePages()},
        {"a missing folder is made", "docs", "new pictures", Output::kMissing, 0, 0, "", SamplePages()},
        {"a missing folder whose parent is missing too", "docs", "gone", Output::kMissingParent, 0, 1,
         "/gone/pictures: No such file or directory", {}},
        {"a read-only folder", "docs", "read-only", Output::kReadOnly, 0, 1,
         "/read-only: Permission denied", {}},
        {"a file in place of the folder", "docs", "pictures.png", Output::kFile, 0, 1, "/pictures.png: not a folder",
         {}},
        {"a document cut in its last 600 bytes", "docs", "pictures", Output::kFolder, 600, 1, damaged, {}},
        {"a document cut by one byte", "docs", "pictures", Output::kFolder, 1, 1, damaged, {}},
    };
}

}  // namespace

TEST(MainJob, RendersAUsersDocumentOrSaysWhyNot) {
    for (const JobCase& c : MainJobCases()) {
        SCOPED_TRACE(c.what);
        JobFolder folder;
        ASSERT_FALSE(folder.path().empty());
        const std::string document = PlaceDocument(folder, c.inputName, c.cut);
        const std::string output = PlaceOutput(folder, c);
        const std::string before = JobReadFile(output);
        // Root writes into any folder: the read-only one is tried without that power.
        const JobRun run = RunJob({PD_RENDER_PAGES, document, output}, {}, c.output == Output::kReadOnly);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (!c.message.empty()) {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err.find("render_pages:"), std::string::npos) << run.err;
        }
        EXPECT_EQ(JobListFolder(output), c.left);
        for (const std::string& page : c.left) {
            EXPECT_NE(run.out.find(output + "/" + page), std::string::npos) << run.out;
        }
        if (c.output == Output::kFile) {
            EXPECT_EQ(JobReadFile(output), before);
        }
        // The user's document stays as it was, alone in its folder.
        EXPECT_EQ(JobListFolder(folder.path() + "/" + c.inputName), std::set<std::string>{"meeting notes.kvf"});
    }
}

// A picture that cannot be written names the page, the file and what failed, and the other pages
// are written.
TEST(MainJob, APictureThatCannotBeWrittenIsNamedWithWhatFailed) {
    JobFolder folder;
    const std::string document = PlaceDocument(folder, "docs", 0);
    const std::string output = folder.Make("pictures", 0777);
    // A folder where the second page's picture would go.
    folder.Make("pictures/page-02.png");
    const JobRun run = RunJob({PD_RENDER_PAGES, document, output});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("page 2 could not be written to " + output + "/page-02.png: Is a directory"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("could not be rendered"), std::string::npos) << run.err;
    EXPECT_EQ(JobListFolder(output), SamplePages());
}

// The sharing job, as its command runs it on the programs of this tree: the presenter's and the
// attendee's pictures in the output folder, or the reason why not.
TEST(SharingJob, SharesAUsersDocumentOrSaysWhyNot) {
    std::set<std::string> shared = SamplePages("presenter/");
    for (const std::string& page : SamplePages("attendee/")) {
        shared.insert(page);
    }
    shared.insert({"presenter", "attendee"});
    const std::string damaged = "presenter: cannot open ";
    const std::vector<JobCase> cases = {
        {"the user's document into a folder of theirs", "Präsentationen", "Bilder für Ann", Output::kFolder, 0, 0, "",
         shared},
        {"a folder named with a raw byte", "docs", kRawByteName, Output::kFolder, 0, 0, "", shared},
        {"a read-only folder", "docs", "read-only", Output::kReadOnly, 0, 1,
         "share_demo: cannot write the pictures to {out}/presenter: Permission denied", {}},
        {"a file in place of the folder", "docs", "pictures.png", Output::kFile, 0, 1,
         "share_demo: cannot write the pictures to {out}: not a folder", {}},
        {"a document cut in its last 600 bytes", "docs", "pictures", Output::kFolder, 600, 1,
         "is damaged: its length is not the one its header gives", {}},
    };
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.what);
        JobFolder folder;
        const std::string document = PlaceDocument(folder, c.inputName, c.cut);
        const std::string output = PlaceOutput(folder, c);
        const JobRun run = RunJob({"/bin/bash", PD_SHARE_DEMO_SCRIPT, document, output},
                                  {std::string("PD_SHARE_DEMO_BIN=") + PD_BIN_DIR}, c.output == Output::kReadOnly);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        std::string message = c.message;
        if (const size_t at = message.find("{out}"); at != std::string::npos) {
            message.replace(at, 5, output);
        }
        if (!message.empty()) {
            EXPECT_NE((run.out + run.err).find(message), std::string::npos) << run.out << run.err;
        } else {
            EXPECT_NE(run.out.find("the attendee's 5 pages equal the presenter's"), std::string::npos) << run.out;
        }
        std::set<std::string> left = JobListFolder(output);
        // The viewers' logs lie beside their pictures.
        left.erase("presenter.log");
        left.erase("attendee.log");
        EXPECT_EQ(left, c.left);
    }
}
