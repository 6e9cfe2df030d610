// Placeholder: the transport script arrives with the bridge. Markers it will use:
// __RAW_process_ipc_message_fn__ __TEMPLATE_os_name__ __TEMPLATE_fetch_channel_data_command__
// __TEMPLATE_invoke_key__
