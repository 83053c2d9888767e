/*
 * Sends one HTTP request over a stream connection and turns the bytes that come back into a status
 * and a body for the sink. AsyncOpen has to connect before SendData is accepted; the first
 * SendData writes the request head and starts the read loop. Each read passes through OnBytes,
 * which gathers the headers, has them parsed once, then buffers the body or streams it. Close ends
 * the channel and tells the sink, while Disconnect ends it silently.
 */
#include "http_client_channel.h"

#include <strings.h>

#include <cstdlib>

#include "netkit/inet_addr.h"
#include "netkit/message_block.h"
#include "netkit/result_codes.h"

namespace {

// Accepts 1 to 9 digits, so the largest value, 999999999, fits a 32-bit long when atol converts
// it.
bool IsDigits(const std::string& text) {
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Blank text has to stop here, because substr throws when it starts at npos.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

CCmChannelHttpClient::CCmChannelHttpClient(CCmHttpUrl* url) : m_url(url) {}

CCmChannelHttpClient::~CCmChannelHttpClient() {
    if (m_connection)
        m_connection->Close();
}

int CCmChannelHttpClient::AsyncOpen(ICmChannelSink* sink) {
    if (!sink)
        return CM_ERROR_NULL_POINTER;
    if (m_connection)
        return CM_ERROR_ALREADY_INITIALIZED;
    // Both sinks are stored before connecting, since the callback reports through them.
    m_channelSink = sink;
    m_sink = sink;
    m_connection = std::make_unique<CCmStreamConnection>(m_url->IsHttps());
    m_connection->AsyncConnect(m_url->GetHostName(), m_url->GetPort(), [this](int result) {
        // The sink may release its last reference inside OnConnect; this one keeps the channel
        // alive until the callback returns.
        CCmComAutoPtr<CCmChannelHttpClient> keep(this);
        m_connected = result == CM_OK;
        // A failed connect closes the connection but leaves m_connection set, so the same channel
        // cannot be opened again.
        if (!m_connected)
            m_connection->Close();
        if (m_channelSink)
            m_channelSink->OnConnect(result, this);
    });
    return CM_OK;
}

// Hands out the channel's own URL object, not a copy, with a reference the caller must release.
int CCmChannelHttpClient::GetUrl(CCmHttpUrl*& url) {
    url = m_url.Get();
    url->AddReference();
    return CM_OK;
}

int CCmChannelHttpClient::SetRequestMethod(const CCmString& method) {
    // A space or line break would split the request line.
    if (method.empty() || method.find_first_of(" \r\n") != CCmString::npos)
        return CM_ERROR_INVALID_ARG;
    m_method = method;
    return CM_OK;
}

int CCmChannelHttpClient::SetOrAddRequestHeader(const CCmString& name, const CCmString& value) {
    if (name.empty() || (name + value).find_first_of("\r\n") != CCmString::npos)
        return CM_ERROR_INVALID_ARG;
    // Names match without regard to case, and a repeated name replaces the value in place, so each
    // name is sent once.
    for (auto& header : m_headers) {
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0) {
            header.second = value;
            return CM_OK;
        }
    }
    m_headers.emplace_back(name, value);
    return CM_OK;
}

int CCmChannelHttpClient::GetResponseStatus(LONG& status) {
    if (m_status < 0)
        return CM_ERROR_NOT_INITIALIZED;
    status = m_status;
    return CM_OK;
}

int CCmChannelHttpClient::OpenWithSink(ICmTransportSink* sink) {
    if (!sink)
        return CM_ERROR_NULL_POINTER;
    m_sink = sink;
    return CM_OK;
}

int CCmChannelHttpClient::SendData(CCmMessageBlock& data, CCmTransportParameter*) {
    if (!m_connected || !m_connection->IsOpen())
        return CM_ERROR_NOT_INITIALIZED;
    std::string bytes = TakeChainedBytes(data);
    if (!m_requestSent) {
        std::string request = m_method + " " + m_url->GetPathAndQuery() + " HTTP/1.1\r\nHost: " + m_url->GetHostName();
        // The port is written only when it differs from the scheme's default: http on 8080 gives
        // "Host: name:8080", on 80 just "Host: name".
        if (m_url->GetPort() != (m_url->IsHttps() ? CCmHttpUrl::kHttpsPort : CCmHttpUrl::kHttpPort))
            request += ":" + std::to_string(m_url->GetPort());
        request += "\r\n";
        bool hasLength = false;
        for (const auto& header : m_headers) {
            hasLength = hasLength || strcasecmp(header.first.c_str(), "Content-length") == 0;
            request += header.first + ": " + header.second + "\r\n";
        }
        // The automatic length counts this call's bytes only, so a caller that sends the body in
        // several calls must set Content-Length itself. An empty POST gets "Content-Length: 0", an
        // empty GET gets no length.
        if (!hasLength && (m_method != "GET" || !bytes.empty()))
            request += "Content-Length: " + std::to_string(bytes.size()) + "\r\n";
        bytes = request + "\r\n" + bytes;
        m_requestSent = true;
        // Reading starts once, with the first send; after that ReadNext renews itself.
        ReadNext();
    }
    m_connection->Send(std::move(bytes), [this](int result) {
        CCmComAutoPtr<CCmChannelHttpClient> keep(this);
        Close(result);
    });
    return CM_OK;
}

void CCmChannelHttpClient::ReadNext() {
    m_connection->AsyncRead([this](int result, const char* data, size_t length) {
        CCmComAutoPtr<CCmChannelHttpClient> keep(this);
        if (result != CM_OK) {
            // A response without a length ends with the connection.
            if (m_headersDone && !m_hasLength && !m_streaming && !m_responseDone) {
                // Only the end of the connection shows that such a body is complete, so it is
                // delivered here, before Close drops the sink.
                m_responseDone = true;
                Deliver(m_body);
            }
            Close(result);
            return;
        }
        if (const int broken = OnBytes(data, length); broken != CM_OK) {
            Close(broken);
            return;
        }
        // The sink may have disconnected during delivery, so the connection is checked again
        // before the next read.
        if (m_connection && m_connection->IsOpen())
            ReadNext();
    });
}

// Takes the response in pieces of any size. State is kept in members between calls, so a header or
// the blank line may be split anywhere.
int CCmChannelHttpClient::OnBytes(const char* data, size_t length) {
    if (m_responseDone)
        return CM_OK;  // bytes after the response are not ours to deliver
    size_t used = 0;
    if (!m_headersDone) {
        const size_t before = m_headerText.size();
        m_headerText.append(data, length);
        const size_t end = m_headerText.find("\r\n\r\n");
        if (end == std::string::npos)
            return m_headerText.size() <= kMaxHeaderBytes ? CM_OK : CM_ERROR_NETWORK_RECEIVE_LIMIT;
        if (end + 4 > kMaxHeaderBytes)
            return CM_ERROR_NETWORK_RECEIVE_LIMIT;
        m_headerText.resize(end + 4);
        // Finds how much of this piece belonged to the headers. With 10 bytes held, a 50-byte
        // piece and headers ending at 40, used is 30 and the last 20 bytes are body.
        used = m_headerText.size() - before;
        if (const int broken = ParseHeaders(); broken != CM_OK)
            return broken;
        m_headersDone = true;
        if (m_responseDone)
            return CM_OK;  // an empty body, already delivered
    }
    const char* rest = data + used;
    const size_t restLength = length - used;
    // Streaming passes each piece on unbuffered and outside the receive limit. A response with a
    // Content-Length is still collected whole, even when streaming is on.
    if (m_streaming && !m_hasLength) {
        if (restLength > 0)
            Deliver(std::string(rest, restLength));
        return CM_OK;
    }
    // With a length of 100 and 90 bytes held, a 25-byte piece gives 10 and the other 15 are
    // dropped. The body never outgrows the length, so the subtraction cannot wrap.
    const size_t wanted = m_hasLength ? m_contentLength - m_body.size() : restLength;
    const size_t taken = std::min(wanted, restLength);
    if (m_body.size() + taken > m_receiveLimit)
        return CM_ERROR_NETWORK_RECEIVE_LIMIT;
    m_body.append(rest, taken);
    if (m_hasLength && m_body.size() == m_contentLength) {
        m_responseDone = true;
        Deliver(m_body);
    }
    return CM_OK;
}

// Expects m_headerText to end with the blank line, so each search for a line end succeeds. In
// "HTTP/1.1 200 OK" the space is at 8 and the code is the three characters after it.
int CCmChannelHttpClient::ParseHeaders() {
    // Status line: HTTP/1.x SP 3DIGIT ...
    const size_t lineEnd = m_headerText.find("\r\n");
    const std::string statusLine = m_headerText.substr(0, lineEnd);
    const int bad = CM_ERROR_NETWORK_HTTP_BAD_RESPONSE;
    if (statusLine.compare(0, 5, "HTTP/") != 0)
        return bad;
    const size_t space = statusLine.find(' ');
    if (space == std::string::npos)
        return bad;
    const std::string code = statusLine.substr(space + 1, 3);
    if (code.size() != 3 || !IsDigits(code))
        return bad;
    // Stored before the headers are checked, so the status can be read even when a later header is
    // refused.
    m_status = std::atol(code.c_str());
    size_t pos = lineEnd + 2;
    while (pos < m_headerText.size()) {
        const size_t end = m_headerText.find("\r\n", pos);
        if (end == pos)
            break;
        const std::string line = m_headerText.substr(pos, end - pos);
        pos = end + 2;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (strcasecmp(name.c_str(), "Content-Length") == 0) {
            if (!IsDigits(value))
                return bad;
            m_contentLength = static_cast<size_t>(std::atol(value.c_str()));
            // Refuses an oversized body from its announced length, before any of it is buffered.
            if (m_contentLength > m_receiveLimit)
                return CM_ERROR_NETWORK_RECEIVE_LIMIT;
            m_hasLength = true;
        } else if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0 && strcasecmp(value.c_str(), "identity") != 0) {
            return bad;  // chunked bodies are not taken
        }
    }
    if (m_hasLength && m_contentLength == 0) {
        // Marking the response done makes OnBytes return at once; otherwise it would deliver the
        // empty body a second time.
        m_responseDone = true;
        Deliver({});
    }
    return CM_OK;
}

void CCmChannelHttpClient::Deliver(const std::string& bytes) {
    if (!m_sink)
        return;
    // The block is a local, so it lasts only as long as the OnReceive call.
    CCmMessageBlock block(static_cast<DWORD>(bytes.size()), bytes.data(), static_cast<DWORD>(bytes.size()));
    m_sink->OnReceive(block, this);
}

void CCmChannelHttpClient::Close(int reason) {
    if (m_connection)
        m_connection->Close();
    m_connected = false;
    // The sinks are cleared before the call, so a second Close notifies nobody. No member is
    // touched after OnDisconnect, where the sink may release the channel.
    ICmTransportSink* sink = m_sink;
    m_sink = nullptr;
    m_channelSink = nullptr;
    if (sink)
        sink->OnDisconnect(reason, this);
}

int CCmChannelHttpClient::SetOption(DWORD option, void* arg) {
    if (!arg)
        return CM_ERROR_NULL_POINTER;
    // Every option is read as a DWORD, so arg must point to one even for keep-alive, which is
    // accepted without effect.
    const DWORD value = *static_cast<DWORD*>(arg);
    switch (option) {
    case CM_OPT_TRANSPORT_RCV_LIMIT:
        m_receiveLimit = value;
        return CM_OK;
    case CM_OPT_CHANNEL_HTTP_STREAM:
        m_streaming = value != 0;
        return CM_OK;
    case CM_OPT_CHANNEL_HTTP_KEEP_ALIVE:
        return CM_OK;
    default:
        return CM_ERROR_INVALID_ARG;
    }
}

int CCmChannelHttpClient::GetOption(DWORD option, void* arg) {
    const DWORD typeBits = CM_TRANSPORT_TYPE_HTTP | (m_url->IsHttps() ? DWORD{CM_TRANSPORT_TYPE_SSL} : DWORD{0});
    return GetStreamOption(m_connection.get(), typeBits, m_receiveLimit, option, arg);
}

int CCmChannelHttpClient::Disconnect(int) {
    // Dropping the sinks first means that nothing the close sets off can reach them; the reason is
    // not used.
    m_sink = nullptr;
    m_channelSink = nullptr;
    m_connected = false;
    if (m_connection)
        m_connection->Close();
    return CM_OK;
}
