/*
 * Obtains a Kerberos token in one pass through GSSAPI: acquire the initiator credentials, import
 * the service name, then start a security context whose first output token becomes the ticket. A
 * failing step fills the result with its major status and returns at once. GssObjects holds the
 * handles, so these early returns need no cleanup of their own.
 */
#include "gssapiticketprovider.h"

#include <QStringList>

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>

namespace LogonInternal {
namespace {

// One status can carry several messages; gss_display_status hands out one per call and leaves
// messageContext nonzero while more remain. A failing call ends the loop, and what was collected
// so far is returned, possibly an empty string.
QString statusText(OM_uint32 status, int type)
{
    QStringList parts;
    OM_uint32 messageContext = 0;
    do {
        OM_uint32 minor = 0;
        gss_buffer_desc text = GSS_C_EMPTY_BUFFER;
        if (GSS_ERROR(gss_display_status(&minor, status, type, GSS_C_NO_OID, &messageContext, &text)))
            break;
        parts << QString::fromUtf8(static_cast<const char *>(text.value), int(text.length));
        gss_release_buffer(&minor, &text);
    } while (messageContext != 0);
    return parts.join(QStringLiteral("; "));
}

// The routine error of the major status and, where the mechanism gave one, the Kerberos reason.
QString describe(OM_uint32 major, OM_uint32 minor)
{
    QString text = statusText(major, GSS_C_GSS_CODE);
    if (minor != 0) {
        const QString reason = statusText(minor, GSS_C_MECH_CODE);
        if (!reason.isEmpty())
            text = text.isEmpty() ? reason : text + QStringLiteral(": ") + reason;
    }
    return text;
}

// Releases the GSSAPI objects of one request on every path.
struct GssObjects
{
    // The handles start as the empty constants, so the destructor releases only what a call has
    // filled in.
    gss_name_t target = GSS_C_NO_NAME;
    gss_cred_id_t credentials = GSS_C_NO_CREDENTIAL;
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;
    gss_buffer_desc output = GSS_C_EMPTY_BUFFER;

    GssObjects() = default;
    GssObjects(const GssObjects &) = delete;
    GssObjects &operator=(const GssObjects &) = delete;
    ~GssObjects()
    {
        OM_uint32 minor = 0;
        if (output.value)
            gss_release_buffer(&minor, &output);
        if (context != GSS_C_NO_CONTEXT)
            gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
        if (credentials != GSS_C_NO_CREDENTIAL)
            gss_release_cred(&minor, &credentials);
        if (target != GSS_C_NO_NAME)
            gss_release_name(&minor, &target);
    }
};

} // namespace
} // namespace LogonInternal

KerberosTicketProvider::Result GssapiTicketProvider::requestTicket(const QString &servicePrincipal)
{
    using namespace LogonInternal;
    Result result;
    GssObjects gss;
    OM_uint32 minor = 0;

    OM_uint32 major = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, GSS_C_NO_OID_SET, GSS_C_INITIATE,
                                       &gss.credentials, nullptr, nullptr);
    if (GSS_ERROR(major)) {
        result.failedStep = AcquireCredentials;
        result.status = major;
        result.statusText = describe(major, minor);
        return result;
    }

    QByteArray name = servicePrincipal.toUtf8();
    // The buffer only points into name, which must stay alive and unchanged until gss_import_name
    // has returned.
    gss_buffer_desc nameBuffer;
    nameBuffer.length = size_t(name.size());
    nameBuffer.value = name.data();
    const gss_OID nameType = servicePrincipal.contains(QLatin1Char('/')) ? GSS_KRB5_NT_PRINCIPAL_NAME
                                                                         : GSS_C_NT_HOSTBASED_SERVICE;
    major = gss_import_name(&minor, &nameBuffer, nameType, &gss.target);
    if (GSS_ERROR(major)) {
        // A name that cannot be imported counts as a context failure, since Step knows only two
        // values.
        result.failedStep = InitializeContext;
        result.status = major;
        result.statusText = describe(major, minor);
        return result;
    }

    major = gss_init_sec_context(&minor, gss.credentials, &gss.context, gss.target, gss_mech_krb5, 0, 0,
                                 GSS_C_NO_CHANNEL_BINDINGS, GSS_C_NO_BUFFER, nullptr, &gss.output, nullptr, nullptr);
    // One round only: a context that wants to continue has not produced the ticket.
    if (major != GSS_S_COMPLETE) {
        result.failedStep = InitializeContext;
        result.status = major;
        // GSS_S_CONTINUE_NEEDED is 1 and no error by GSS_ERROR, so the text stays empty and
        // Kerberos reports the number instead.
        result.statusText = GSS_ERROR(major) ? describe(major, minor) : QString();
        return result;
    }
    result.ok = true;
    // The bytes are copied here because gss releases the output buffer on return.
    result.ticket = QByteArray(static_cast<const char *>(gss.output.value), int(gss.output.length));
    return result;
}
