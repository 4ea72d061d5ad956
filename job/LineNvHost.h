#pragma once
#include "job/JobHost.h"
#include "job/LineSteps.h"
#include "nv/NvJobHost.h"

// The NV backup and restore's view of a line, on top of the job host: panel texts,
// progress and log through the host, the download check through the line steps.
class LineNvHost : public NvJobHost {
public:
    explicit LineNvHost(JobHost& host) : host_(host) {}

    void ShowLineMessage(int line, const std::string& text, bool stamped) override {
        host_.ShowLineMessage(line, text, stamped);
    }
    void SetLineProgress(int line, int value) override { host_.SetLineProgress(line, value); }
    void AppendLineLog(int line, const std::string& text) override { host_.AppendLineLog(line, text); }
    bool RunDownloadCheck(int line, uint32_t pauseMs) override {
        return LineSteps(host_, line).RunDownloadCheck(pauseMs);
    }
    Language TextLanguage() const override { return host_.TextLanguage(); }
    bool ConfirmOtherImeiRestore(int line, const std::string& question) override {
        // A stopped line asks nothing: its card's IMEI read may have been cut short.
        if (host_.Line(line).stopRequested.load()) return false;
        switch (host_.Options().otherImeiRestore) {
            case OtherImeiRestore::kAccept: return true;
            case OtherImeiRestore::kRefuse: return false;
            case OtherImeiRestore::kAskOperator: break;
        }
        MessageRequest request;
        request.text = question;
        request.icon = MessageIcon::Warning;
        request.buttons = MessageButtons::YesNo;
        request.defaultAnswer = MessageAnswer::No;
        return host_.Prompt().ShowMessageBox(request) == MessageAnswer::Yes;
    }

private:
    JobHost& host_;
};
