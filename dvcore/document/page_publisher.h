// How a document hands itself and its pages to the session; the sharing view implements it.
#pragma once

class CPDDocument;

class IPDPagePublisher {
public:
    virtual ~IPDPagePublisher() = default;
    // The document's description to the participants.
    virtual bool SendDocumentInfo(CPDDocument* document, bool announce) = 0;
    // The page's data to the participants; whether it was published.
    virtual bool PublishPage(CPDDocument* document, int page, int mode) = 0;
};
