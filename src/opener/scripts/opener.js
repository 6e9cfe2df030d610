// Placeholder: the link-click interceptor arrives with the opener.
